/*
 * Converts the settings to and from the JSON text of the settings file and builds the presets.
 * fromFileText parses the text and gives the object to fromJson, which reads it key by key through
 * the typed helpers; toFileText goes the other way through toJson. A missing or null key takes its
 * default, while a number or boolean key of the wrong type throws, which fromFileText turns into
 * an empty result.
 */
#include "app/core/settings/app_settings.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/text/enum_names.h"

#include <cmath>
#include <limits>
#include <string>

namespace virel {
namespace {

using Json = nlohmann::ordered_json;

// In the order of Appearance.
constexpr const char* kAppearanceNames[] = {"dark", "soft", "light"};

// Treats a missing key and an explicit null alike. The pointer leads into the object, so it may be
// used only while that object lives unchanged.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Does not return, so the helpers can read the value straight after their type check.
[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw FormatError(
        QStringLiteral("settings key \"%1\" must be %2").arg(QLatin1String(key), QLatin1String(expected)));
}

// A JSON number without its fraction. Values beyond the range of int saturate instead of wrapping.
int integerOr(const Json& object, const char* key, int fallback) {
    const Json* v = member(object, key);
    if (v == nullptr) return fallback;
    if (!v->is_number()) wrongType(key, "a number");
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    // Tested first because is_number_integer is also true for unsigned numbers, and one above the
    // int64 range would turn negative there. 3000000000 becomes 2147483647.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > std::uint64_t(hi) ? hi : int(u);
    }
    if (v->is_number_integer()) {
        const auto i = v->get<std::int64_t>();
        return i < lo ? lo : i > hi ? hi : int(i);
    }
    // Drops the fraction towards zero: 12.9 gives 12 and -12.9 gives -12. The range is checked
    // before the cast, because converting a double outside the range of int is undefined.
    const double d = std::trunc(v->get<double>());
    return d < lo ? lo : d > hi ? hi : int(d);
}

// Whole numbers are accepted too: 13 in the file is read as 13.0. Unlike integerOr, this sets no
// bounds.
double realOr(const Json& object, const char* key, double fallback) {
    const Json* v = member(object, key);
    if (v == nullptr) return fallback;
    if (!v->is_number()) wrongType(key, "a number");
    return v->get<double>();
}

bool booleanOr(const Json& object, const char* key, bool fallback) {
    const Json* v = member(object, key);
    if (v == nullptr) return fallback;
    if (!v->is_boolean()) wrongType(key, "a boolean");
    return v->get<bool>();
}

// Only a JSON string can equal a name; any other value is no match.
std::string nameOf(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace

QString appearanceName(Appearance appearance) { return enumName(kAppearanceNames, appearance); }

// An unset change keeps the current value, while a set false or 0 is applied. The values are
// positional, so their order must stay that of the fields in AppSettings.
AppSettings AppSettings::copyWith(const Changes& c) const {
    return AppSettings{
        c.connectTimeoutSec.value_or(connectTimeoutSec),
        c.terminalFontSize.value_or(terminalFontSize),
        c.screenshotProtect.value_or(screenshotProtect),
        c.queryMaxRows.value_or(queryMaxRows),
        c.sqlReadOnlyDefault.value_or(sqlReadOnlyDefault),
        c.autoLockMinutes.value_or(autoLockMinutes),
        c.allowInsecureDbTls.value_or(allowInsecureDbTls),
        c.hostMetricsPollSec.value_or(hostMetricsPollSec),
        c.appearance.value_or(appearance),
        c.preset.value_or(preset),
    };
}

// The lists are positional in the order copyWith shows: simple means a 20 s connect timeout, font
// size 15, screenshot protection, 500 rows, read-only SQL, auto-lock after 10 minutes, no insecure
// database TLS and polling every 8 s.
AppSettings AppSettings::forPreset(SettingsPreset preset, Appearance appearance) {
    switch (preset) {
        case SettingsPreset::simple:
            return AppSettings{20, 15.0, true, 500, true, 10, false, 8, appearance, SettingsPreset::simple};
        case SettingsPreset::pro:
            return AppSettings{30, 13.0, true, 2000, false, 30, false, 3, appearance, SettingsPreset::pro};
        case SettingsPreset::balanced:
            break;
    }
    // Balanced has no list of its own: it is the default settings with only the appearance
    // replaced, so changing a default changes this preset too.
    return AppSettings{}.copyWith({.appearance = appearance});
}

AppSettings AppSettings::fromJson(const Json& object) {
    const AppSettings defaults;
    AppSettings s;

    // An unknown or missing name falls back to dark, and an unknown preset below to balanced;
    // neither makes the file fail as a wrongly typed number does.
    s.appearance = enumFromName<Appearance>(kAppearanceNames, QString::fromStdString(nameOf(object, "appearance")))
                       .value_or(Appearance::dark);
    s.preset =
        tryParseSettingsPreset(QString::fromStdString(nameOf(object, "preset"))).value_or(SettingsPreset::balanced);

    s.connectTimeoutSec = integerOr(object, "connectTimeoutSec", defaults.connectTimeoutSec);
    s.queryMaxRows = integerOr(object, "queryMaxRows", defaults.queryMaxRows);
    s.autoLockMinutes = integerOr(object, "autoLockMinutes", defaults.autoLockMinutes);
    s.hostMetricsPollSec = integerOr(object, "hostMetricsPollSec", defaults.hostMetricsPollSec);
    s.terminalFontSize = realOr(object, "terminalFontSize", defaults.terminalFontSize);
    s.screenshotProtect = booleanOr(object, "screenshotProtect", defaults.screenshotProtect);
    s.sqlReadOnlyDefault = booleanOr(object, "sqlReadOnlyDefault", defaults.sqlReadOnlyDefault);
    s.allowInsecureDbTls = booleanOr(object, "allowInsecureDbTls", defaults.allowInsecureDbTls);

    // The only value limited on reading: the metrics panel polls every 3 to 30 s whatever the file says.
    s.hostMetricsPollSec = s.hostMetricsPollSec < 3 ? 3 : s.hostMetricsPollSec > 30 ? 30 : s.hostMetricsPollSec;
    return s;
}

Json AppSettings::toJson() const {
    // An ordered_json object keeps insertion order, so the keys appear in the file in the order of
    // these assignments.
    Json j = Json::object();
    j["connectTimeoutSec"] = connectTimeoutSec;
    // A double, so that 13.0 is written with its fraction.
    j["terminalFontSize"] = terminalFontSize;
    j["screenshotProtect"] = screenshotProtect;
    j["queryMaxRows"] = queryMaxRows;
    j["sqlReadOnlyDefault"] = sqlReadOnlyDefault;
    j["autoLockMinutes"] = autoLockMinutes;
    j["allowInsecureDbTls"] = allowInsecureDbTls;
    j["hostMetricsPollSec"] = hostMetricsPollSec;
    j["appearance"] = appearanceName(appearance).toStdString();
    j["preset"] = settingsPresetName(preset).toStdString();
    return j;
}

QByteArray AppSettings::toFileText() const { return QByteArray::fromStdString(toJson().dump(2)); }

std::optional<AppSettings> AppSettings::fromFileText(const QByteArray& text) {
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value. The object check matters as well: find on an array matches nothing, so "[]" would
    // otherwise be read as a full set of defaults.
    const auto json = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    try {
        return fromJson(json);
    } catch (const VirelError&) {
        // One wrongly typed key rejects the whole text: {"queryMaxRows": "many"} gives nothing,
        // not settings with a default in that place.
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace virel
