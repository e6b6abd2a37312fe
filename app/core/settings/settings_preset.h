#pragma once

#include <QString>

#include <array>
#include <optional>

namespace virel {

// Which preset the settings values come from. Stored by value name.
enum class SettingsPreset { simple, balanced, pro };

inline constexpr std::array<SettingsPreset, 3> kSettingsPresets{SettingsPreset::simple, SettingsPreset::balanced,
                                                                SettingsPreset::pro};
// The stored form: "balanced".
QString settingsPresetName(SettingsPreset preset);
// "SettingsPreset.balanced"
QString settingsPresetText(SettingsPreset preset);
// The value whose name equals the text exactly, or nullopt.
std::optional<SettingsPreset> tryParseSettingsPreset(const QString& name);

}  // namespace virel
