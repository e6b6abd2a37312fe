#include "app/core/settings/settings_preset.h"

namespace virel {
namespace {
const char* const kPresetNames[] = {"simple", "balanced", "pro"};
}

QString SettingsPresetX::name(SettingsPreset preset) { return QLatin1String(kPresetNames[static_cast<int>(preset)]); }

QString SettingsPresetX::text(SettingsPreset preset) { return QStringLiteral("SettingsPreset.") + name(preset); }

std::optional<SettingsPreset> SettingsPresetX::tryParse(const QString& name) {
    for (SettingsPreset p : values) {
        if (name == QLatin1String(kPresetNames[static_cast<int>(p)])) return p;
    }
    return std::nullopt;
}

}  // namespace virel
