#pragma once

#include "app/core/settings/appearance.h"
#include "app/core/settings/settings_preset.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>

namespace virel {

// The user's settings: one immutable record, replaced as a whole on every change. The field order is the
// order of the keys in the settings file.
struct AppSettings {
    int connectTimeoutSec = 20;
    double terminalFontSize = 13.0;
    bool screenshotProtect = true;
    int queryMaxRows = 1000;
    bool sqlReadOnlyDefault = true;
    // 0 or less never locks.
    int autoLockMinutes = 15;
    // Lets database connects fall back to plaintext when TLS fails.
    bool allowInsecureDbTls = false;
    int hostMetricsPollSec = 5;
    Appearance appearance = Appearance::dark;
    SettingsPreset preset = SettingsPreset::balanced;

    // The fields copyWith replaces; an empty one keeps the current value:
    // settings.copyWith({.queryMaxRows = 500, .preset = SettingsPreset::balanced}). The initialisers keep
    // -Wextra quiet about the fields a designated initialiser leaves out.
    struct Changes {
        std::optional<int> connectTimeoutSec = std::nullopt;
        std::optional<double> terminalFontSize = std::nullopt;
        std::optional<bool> screenshotProtect = std::nullopt;
        std::optional<int> queryMaxRows = std::nullopt;
        std::optional<bool> sqlReadOnlyDefault = std::nullopt;
        std::optional<int> autoLockMinutes = std::nullopt;
        std::optional<bool> allowInsecureDbTls = std::nullopt;
        std::optional<int> hostMetricsPollSec = std::nullopt;
        std::optional<Appearance> appearance = std::nullopt;
        std::optional<SettingsPreset> preset = std::nullopt;
    };
    AppSettings copyWith(const Changes& changes) const;

    // The values of a preset (balanced equals the defaults) with the given appearance, which no preset sets.
    static AppSettings forPreset(SettingsPreset preset, Appearance appearance);

    // The settings file's object. Missing or null keys give the defaults, unknown names of appearance and
    // preset give dark and balanced, numbers lose their fraction where an integer is kept, and the polling
    // period is limited to 3..30. A number or boolean key holding another JSON type throws FormatError, so
    // that such a file is ignored as a whole.
    static AppSettings fromJson(const nlohmann::ordered_json& object);
    nlohmann::ordered_json toJson() const;
    // The file's text: the ten keys in field order, indented by two blanks, no trailing newline.
    QByteArray toFileText() const;
    // The settings a file's text holds; nullopt when it is not a JSON object or holds a value of the wrong type.
    static std::optional<AppSettings> fromFileText(const QByteArray& text);

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The stored names of the appearance: "dark", "soft", "light".
QString appearanceName(Appearance appearance);

}  // namespace virel
