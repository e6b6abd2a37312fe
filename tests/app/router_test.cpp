/*
 * Tests which page belongs to a locked and an unlocked vault: first through the static redirect
 * function, then on a Router with a flag of its own, then on a whole VirelApp driven through its
 * provider container. The last test checks how the app's theme reacts to settings. Each app test
 * builds its own temporary support, container and app.
 */
#include "app/router.h"
#include "app/app.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/settings/settings_providers.h"
#include "tests/support/coro.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/theme_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

#include <gtest/gtest.h>

namespace virel {
namespace {

struct RedirectCase {
    bool unlocked;
    const char* location;
    const char* expected;  // nullptr: no redirect
};

TEST(Router, RedirectTable) {
    const RedirectCase cases[] = {
        {false, "/vault", nullptr}, {false, "/app", "/vault"}, {false, "/settings", "/vault"},
        {false, "", "/vault"},      {true, "/vault", "/app"},  {true, "/app", nullptr},
    };
    for (const auto& c : cases) {
        const QString r = Router::redirect(c.unlocked, QString::fromUtf8(c.location));
        // isNull, unlike isEmpty, tells "no redirect" from a redirect to an empty path.
        if (c.expected)
            EXPECT_EQ(r, QString::fromUtf8(c.expected)) << c.location;
        else
            EXPECT_TRUE(r.isNull()) << c.location;
    }
}

TEST(Router, NavigationFollowsTheFlag) {
    bool unlocked = false;
    Router router([&] { return unlocked; });
    EXPECT_EQ(router.location(), "/vault");
    router.go("/app");
    EXPECT_EQ(router.location(), "/vault");
    unlocked = true;
    // The router cannot notice a plain bool changing, so refresh makes it ask the callback again;
    // unlocked, /vault leads to /app.
    router.refresh();
    EXPECT_EQ(router.location(), "/app");
    router.go("/vault");
    EXPECT_EQ(router.location(), "/app");
}

TEST(VirelApp, ShowsTheGateWhileLockedAndTheAppOnceUnlocked) {
    test::TempAppSupport support;
    ProviderContainer container;
    VirelApp app(container);
    EXPECT_EQ(app.windowTitle(), "Velmora");
    EXPECT_EQ(app.location(), "/vault");
    // QPointer becomes null when the widget is deleted, so deletion can be checked without
    // touching a dangling pointer.
    QPointer<QWidget> gate = app.currentPage();
    ASSERT_TRUE(gate);

    container.set(vaultUnlockedProvider, true);
    EXPECT_EQ(app.location(), "/app");
    EXPECT_NE(app.currentPage(), gate.data());
    // Deferred deletion normally waits for the event loop, so its events are delivered by hand
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gate) << "the gate is taken down";

    container.set(vaultUnlockedProvider, false);
    EXPECT_EQ(app.location(), "/vault");
}

TEST(VirelApp, FollowsTheAppearanceSettingOnly) {
    test::TempAppSupport support;
    ProviderContainer container;
    VirelApp app(container);
    auto settings = container.read(settingsProvider);
    // Loading is finished first, so that the updates below start from the loaded state.
    test::await(settings->ensureLoaded());
    EXPECT_EQ(app.theme().appearance(), design::VirelAppearance::dark);
    QPointer<QWidget> page = app.currentPage();

    int themeChanges = 0;
    QObject::connect(&app.theme(), &design::ThemeController::paletteChanged, &app, [&] { ++themeChanges; });
    settings->update(settings->state().copyWith({.queryMaxRows = 500}));
    EXPECT_EQ(themeChanges, 0);
    EXPECT_EQ(app.currentPage(), page.data()) << "another setting does not rebuild the page";

    settings->update(settings->state().copyWith({.appearance = Appearance::light}));
    EXPECT_EQ(app.theme().appearance(), design::VirelAppearance::light);
    // appearance() names the target at once, while appliedAppearance() is compared only after the
    // animation has ended.
    EXPECT_TRUE(test::waitUntil([&] { return !app.theme().isAnimating(); }, 30000));
    EXPECT_GT(themeChanges, 0);
    EXPECT_EQ(app.theme().appliedAppearance(), design::VirelAppearance::light);
}

}  // namespace
}  // namespace virel
