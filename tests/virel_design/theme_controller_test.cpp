/*
 * Checks how a controller puts its theme on the application and how it changes appearance, at once
 * or through a cross-fade. The newest living controller is the installed one, and when the last
 * one ends the earlier style sheet comes back. jumpTo sets the progress of a fade by hand so that
 * colours can be compared at fixed points; waitUntil then lets the fade run out. The application
 * object is shared by the tests, so a controller that outlived its test would colour the next
 * ones.
 */
#include "virel_design/src/theme_controller.h"

#include "tests/support/coro.h"
#include "tests/virel_design/widget_pixels.h"
#include "virel_design/src/controls/hud_panel.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace virel::design {
namespace {

using test::waitUntil;

TEST(ThemeController, InstallsItsThemeAndRestoresTheApplicationWhenGone) {
    // Kept for comparison, because the application's sheet need not be empty when the test starts.
    const QString sheetBefore = qApp->styleSheet();
    QWidget widget;
    {
        ThemeController theme(VirelAppearance::soft);
        EXPECT_EQ(ThemeController::instance(), &theme);
        EXPECT_EQ(VirelPalette::of(&widget), VirelPalette::soft());
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), VirelPalette::soft().background());
        EXPECT_EQ(qApp->styleSheet(), theme.theme().styleSheet);
        EXPECT_EQ(QApplication::font().family(), QStringLiteral("Segoe UI"));
    }
    EXPECT_EQ(ThemeController::instance(), nullptr);
    // With no controller left, the palette lookup falls back to dark, also for a widget that was
    // made before the controller.
    EXPECT_EQ(VirelPalette::of(&widget), VirelPalette::dark());
    EXPECT_EQ(qApp->styleSheet(), sheetBefore);
}

TEST(ThemeController, ControllersEndingInAnyOrderLeaveTheNewestLivingOneInstalled) {
    const QString sheetBefore = qApp->styleSheet();
    auto oldest = std::make_unique<ThemeController>(VirelAppearance::soft);
    auto middle = std::make_unique<ThemeController>(VirelAppearance::light);
    auto newest = std::make_unique<ThemeController>(VirelAppearance::dark);
    middle.reset();  // not the installed one: the newest stays
    EXPECT_EQ(ThemeController::instance(), newest.get());
    newest.reset();
    // The controller made just before newest is already gone, so the fallback has to pass over it
    // and reach oldest.
    EXPECT_EQ(ThemeController::instance(), oldest.get());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), VirelPalette::soft().background());
    EXPECT_EQ(qApp->styleSheet(), oldest->theme().styleSheet);
    oldest.reset();
    EXPECT_EQ(ThemeController::instance(), nullptr);
    EXPECT_EQ(qApp->styleSheet(), sheetBefore);
}

TEST(ThemeController, ChangesAtOnceWithoutAnimation) {
    ThemeController theme(VirelAppearance::dark);
    // The spy is connected after construction, so it counts the change below and not the first
    // installation.
    QSignalSpy applied(&theme, &ThemeController::appearanceApplied);
    theme.setAppearance(VirelAppearance::light, false);
    EXPECT_FALSE(theme.isAnimating());
    EXPECT_EQ(theme.palette(), VirelPalette::light());
    EXPECT_EQ(theme.appliedAppearance(), VirelAppearance::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), VirelPalette::light().background());
    EXPECT_EQ(applied.count(), 1);
}

TEST(ThemeController, AskingForTheShownAppearanceDoesNothing) {
    ThemeController theme(VirelAppearance::soft);
    QSignalSpy changed(&theme, &ThemeController::paletteChanged);
    theme.setAppearance(VirelAppearance::soft, true);
    // Animation was asked for, but the target is already shown, so no fade may start.
    EXPECT_FALSE(theme.isAnimating());
    EXPECT_EQ(changed.count(), 0);
}

TEST(ThemeController, AnimatesLinearlyAndSwitchesTheStandardWidgetsHalfWay) {
    ThemeController theme(VirelAppearance::dark);
    QSignalSpy changed(&theme, &ThemeController::paletteChanged);
    theme.setAppearance(VirelAppearance::light, true);
    ASSERT_TRUE(theme.isAnimating());
    EXPECT_EQ(theme.appearance(), VirelAppearance::light);  // the target is known at once

    theme.jumpTo(0.25);
    EXPECT_EQ(theme.palette(), VirelPalette::dark().lerp(&VirelPalette::light(), 0.25));
    // The colours are already blended, but the palette's appearance and the application's QPalette
    // stay dark until the progress reaches 0.5, then switch together.
    EXPECT_EQ(theme.palette().appearance, VirelAppearance::dark);
    EXPECT_EQ(theme.appliedAppearance(), VirelAppearance::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), VirelPalette::dark().background());

    theme.jumpTo(0.5);
    EXPECT_EQ(theme.palette().appearance, VirelAppearance::light);
    EXPECT_EQ(theme.appliedAppearance(), VirelAppearance::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), VirelPalette::light().background());

    // 30000 ms is the limit for waiting, not the length of the fade.
    ASSERT_TRUE(waitUntil([&] { return !theme.isAnimating(); }, 30000));
    EXPECT_EQ(theme.palette(), VirelPalette::light());
    // The two jumps and the end make at least three changes; timer steps in between may add more,
    // so there is no upper bound.
    EXPECT_GE(changed.count(), 3);
    EXPECT_EQ(changed.last().at(0).value<VirelPalette>(), VirelPalette::light());
}

TEST(ThemeController, AChangeDuringAnAnimationStartsFromTheColoursOnScreen) {
    ThemeController theme(VirelAppearance::dark);
    theme.setAppearance(VirelAppearance::light, true);
    theme.jumpTo(0.75);
    // A copy, so the next setAppearance cannot alter it. At 0.75 it is a blend that equals neither
    // the dark nor the light palette.
    const VirelPalette onScreen = theme.palette();
    theme.setAppearance(VirelAppearance::soft, true);
    EXPECT_EQ(theme.palette(), onScreen);
    theme.jumpTo(0.25);
    // The second fade blends from the copied colours: a quarter of the way from them to soft, not
    // from dark or light.
    EXPECT_EQ(theme.palette(), onScreen.lerp(&VirelPalette::soft(), 0.25));
    ASSERT_TRUE(waitUntil([&] { return !theme.isAnimating(); }, 30000));
    EXPECT_EQ(theme.palette(), VirelPalette::soft());
    EXPECT_EQ(theme.appliedAppearance(), VirelAppearance::soft);
}

// A kit control painted after a change shows the new palette, mid-way through the cross-fade as well.
TEST(ThemeController, KitControlsPaintWithTheCurrentPalette) {
    ThemeController theme(VirelAppearance::dark);
    HudPanel panel;
    panel.resize(200, 100);
    // Renders the panel anew on each call, so each sample shows the palette in force at that
    // moment.
    auto pixel = [&] { return test::ownPixels(panel).pixelColor(150, 60); };
    const QColor before = pixel();
    theme.setAppearance(VirelAppearance::light, true);
    // 0.4 lies before the half-way switch, when the application's QPalette is still dark, so a
    // lighter pixel has to come from the blended kit palette.
    theme.jumpTo(0.4);
    const QColor mid = pixel();
    ASSERT_TRUE(waitUntil([&] { return !theme.isAnimating(); }, 30000));
    const QColor after = pixel();
    EXPECT_LT(before.lightness(), mid.lightness());
    EXPECT_LT(mid.lightness(), after.lightness());
    // Each channel may stay equal but must not fall; the strict rise is asked of the lightness
    // alone.
    for (auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
        EXPECT_LE((before.*channel)(), (mid.*channel)());
        EXPECT_LE((mid.*channel)(), (after.*channel)());
    }
}

}  // namespace
}  // namespace virel::design
