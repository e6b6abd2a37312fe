/*
 * Checks the settings value itself: its text form, the reading of a JSON object, the presets and
 * copyWith(). Text and reading are tied together by the same expected files that the notifier
 * tests use. Reading treats keys differently: an unknown appearance or preset falls back to the
 * default, but a wrong type on a number or boolean key throws and nothing is read. The expected
 * values are mostly written as changes to the defaults.
 */
#include "app/core/settings/app_settings.h"
#include "app/core/errors/virel_exception.h"
#include "tests/core/settings/settings_test_util.h"

#include <gtest/gtest.h>

#include <limits>

namespace virel {
namespace {

using virel::Appearance;
using Json = nlohmann::ordered_json;

// Compares bytes, so key order, spacing and number format are part of the contract. The changed
// file is also read back and must give the same value.
TEST(AppSettingsTest, FileTextMatchesGoldenFiles) {
    EXPECT_EQ(AppSettings{}.toFileText(), test::goldenSettings("settings_defaults.json"));
    const AppSettings changed{30, 13.5, false, 2000, false, 0, true, 3, Appearance::light, SettingsPreset::pro};
    EXPECT_EQ(changed.toFileText(), test::goldenSettings("settings_changed.json"));
    EXPECT_EQ(AppSettings::fromJson(Json::parse(test::goldenSettings("settings_changed.json"))), changed);
}

// A size of 15 must be written as 15.0, or a JSON reader would see an integer.
TEST(AppSettingsTest, WholeFontSizesKeepTheirFraction) {
    for (double size : {15.0, 9.0, 100.0}) {
        const Json j = Json::parse(AppSettings{}.copyWith({.terminalFontSize = size}).toFileText().toStdString());
        EXPECT_TRUE(j["terminalFontSize"].is_number_float());
    }
    EXPECT_TRUE(AppSettings{}.toFileText().contains("\"terminalFontSize\": 13.0,"));
}

// Fractions are dropped toward zero, so -7.9 gives -7. The polling period is held between 3 and
// 30: 1 and 2.9 both end at 3, and 99 at 30. Numbers too large for an int stop at its maximum
// instead of wrapping round. Null counts as an absent key, unknown keys are ignored, and names of
// appearances and presets must match in case.
TEST(AppSettingsTest, ReadsTheFileObjectByItsRules) {
    const AppSettings d;
    const struct {
        const char* json;
        AppSettings expected;
    } cases[] = {
        {R"({})", d},
        {R"({"hostMetricsPollSec": 1})", d.copyWith({.hostMetricsPollSec = 3})},
        {R"({"hostMetricsPollSec": 99})", d.copyWith({.hostMetricsPollSec = 30})},
        {R"({"hostMetricsPollSec": 2.9})", d.copyWith({.hostMetricsPollSec = 3})},
        {R"({"hostMetricsPollSec": 12})", d.copyWith({.hostMetricsPollSec = 12})},
        {R"({"queryMaxRows": 750.9})", d.copyWith({.queryMaxRows = 750})},
        {R"({"connectTimeoutSec": -7.9})", d.copyWith({.connectTimeoutSec = -7})},
        // Only the polling period is limited.
        {R"({"autoLockMinutes": -5, "queryMaxRows": 0})", d.copyWith({.queryMaxRows = 0, .autoLockMinutes = -5})},
        {R"({"queryMaxRows": 1e12})", d.copyWith({.queryMaxRows = std::numeric_limits<int>::max()})},
        {R"({"queryMaxRows": 18446744073709551615})", d.copyWith({.queryMaxRows = std::numeric_limits<int>::max()})},
        {R"({"terminalFontSize": 14})", d.copyWith({.terminalFontSize = 14.0})},
        {R"({"terminalFontSize": null, "queryMaxRows": null})", d},
        {R"({"screenshotProtect": false, "allowInsecureDbTls": true})",
         d.copyWith({.screenshotProtect = false, .allowInsecureDbTls = true})},
        {R"({"appearance": "light"})", d.copyWith({.appearance = Appearance::light})},
        {R"({"appearance": "soft"})", d.copyWith({.appearance = Appearance::soft})},
        {R"({"appearance": "Light"})", d},
        {R"({"appearance": 2})", d},
        {R"({"appearance": "Appearance.light"})", d},
        {R"({"preset": "pro"})", d.copyWith({.preset = SettingsPreset::pro})},
        {R"({"preset": "Pro"})", d},
        {R"({"preset": ["pro"]})", d},
        {R"({"somethingElse": "x", "sqlReadOnlyDefault": false})", d.copyWith({.sqlReadOnlyDefault = false})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(AppSettings::fromJson(Json::parse(c.json)), c.expected);
    }
}

// There is no conversion between types: 1 and 0 are not booleans, true is not a number and "750"
// is not 750. The valid appearance in the last row doesn't save the reading.
TEST(AppSettingsTest, WrongTypeOnANumberOrBooleanKeyFailsTheWholeReading) {
    for (const char* json :
         {R"({"queryMaxRows": "750"})", R"({"connectTimeoutSec": true})", R"({"terminalFontSize": "13"})",
          R"({"hostMetricsPollSec": [5]})", R"({"autoLockMinutes": {}})", R"({"screenshotProtect": 1})",
          R"({"sqlReadOnlyDefault": "false"})", R"({"allowInsecureDbTls": 0, "appearance": "light"})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(AppSettings::fromJson(Json::parse(json)), FormatError);
    }
}

// A preset also records its own name, and the appearance is passed in from outside, since presets
// don't choose one.
TEST(AppSettingsTest, PresetsFillEverythingButTheAppearance) {
    const struct {
        SettingsPreset preset;
        AppSettings values;
    } cases[] = {
        {SettingsPreset::simple, {20, 15.0, true, 500, true, 10, false, 8, Appearance::light, SettingsPreset::simple}},
        {SettingsPreset::balanced,
         {20, 13.0, true, 1000, true, 15, false, 5, Appearance::light, SettingsPreset::balanced}},
        {SettingsPreset::pro, {30, 13.0, true, 2000, false, 30, false, 3, Appearance::light, SettingsPreset::pro}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(settingsPresetName(c.preset).toStdString());
        EXPECT_EQ(AppSettings::forPreset(c.preset, Appearance::light), c.values);
    }
    // The defaults are the balanced preset with the dark appearance, so a change to either must be
    // made in both.
    EXPECT_EQ(AppSettings::forPreset(SettingsPreset::balanced, Appearance::dark), AppSettings{});
}

// An empty change gives an equal value. Putting back the two changed fields must lead to the base
// again, which shows that no other field moved on the way.
TEST(AppSettingsTest, CopyWithReplacesOnlyTheGivenFields) {
    const AppSettings base = AppSettings::forPreset(SettingsPreset::pro, Appearance::soft);
    EXPECT_EQ(base.copyWith({}), base);
    const AppSettings changed = base.copyWith({.autoLockMinutes = 0, .preset = SettingsPreset::balanced});
    EXPECT_EQ(changed.autoLockMinutes, 0);
    EXPECT_EQ(changed.preset, SettingsPreset::balanced);
    EXPECT_EQ(changed.copyWith({.autoLockMinutes = 30, .preset = SettingsPreset::pro}), base);
}

}  // namespace
}  // namespace virel
