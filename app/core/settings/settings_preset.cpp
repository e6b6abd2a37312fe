#include "app/core/settings/settings_preset.h"

#include "app/core/text/enum_names.h"

namespace virel {
namespace {
const char* const kPresetNames[] = {"simple", "balanced", "pro"};
}

QString SettingsPresetX::name(SettingsPreset preset) { return enumName(kPresetNames, preset); }

QString SettingsPresetX::text(SettingsPreset preset) { return QStringLiteral("SettingsPreset.") + name(preset); }

std::optional<SettingsPreset> SettingsPresetX::tryParse(const QString& name) {
    return enumFromName<SettingsPreset>(kPresetNames, name);
}

}  // namespace virel
