#pragma once

#include <QString>

#include <array>
#include <optional>

namespace virel {

// Which preset the settings values come from. Stored by value name.
enum class SettingsPreset { simple, balanced, pro };

struct SettingsPresetX {
    static constexpr std::array<SettingsPreset, 3> values{SettingsPreset::simple, SettingsPreset::balanced,
                                                          SettingsPreset::pro};
    // The stored form: "balanced".
    static QString name(SettingsPreset preset);
    // "SettingsPreset.balanced"
    static QString text(SettingsPreset preset);
    // The value whose name equals the text exactly, or nullopt.
    static std::optional<SettingsPreset> tryParse(const QString& name);
};

}  // namespace virel
