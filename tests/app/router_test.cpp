#include "app/app.h"
#include "app/core/di/providers.h"
#include "app/router.h"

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
    router.refresh();
    EXPECT_EQ(router.location(), "/app");
    router.go("/vault");
    EXPECT_EQ(router.location(), "/app");
}

TEST(VirelApp, ShowsTheGateWhileLockedAndTheAppOnceUnlocked) {
    ProviderContainer container;
    VirelApp app(container);
    EXPECT_EQ(app.windowTitle(), "Velmora");
    EXPECT_EQ(app.location(), "/vault");
    QPointer<QWidget> gate = app.currentPage();
    ASSERT_TRUE(gate);

    container.set(vaultUnlockedProvider, true);
    EXPECT_EQ(app.location(), "/app");
    EXPECT_NE(app.currentPage(), gate.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gate) << "the gate is taken down";

    container.set(vaultUnlockedProvider, false);
    EXPECT_EQ(app.location(), "/vault");
}

}  // namespace
}  // namespace virel
