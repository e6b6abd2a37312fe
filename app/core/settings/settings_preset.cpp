/*
 * Maps presets to their stored names and back through one table, so a name written from a value
 * reads back as that same value.
 */
#include "app/core/settings/settings_preset.h"

#include "app/core/text/enum_names.h"

namespace virel {
namespace {
// In the order of the enumerators of SettingsPreset.
const char* const kPresetNames[] = {"simple", "balanced", "pro"};
}

QString settingsPresetName(SettingsPreset preset) { return enumName(kPresetNames, preset); }

QString settingsPresetText(SettingsPreset preset) {
    return QStringLiteral("SettingsPreset.") + settingsPresetName(preset);
}

std::optional<SettingsPreset> tryParseSettingsPreset(const QString& name) {
    return enumFromName<SettingsPreset>(kPresetNames, name);
}

}  // namespace virel
