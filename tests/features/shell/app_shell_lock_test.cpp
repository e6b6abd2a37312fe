// The lock as the program runs it: the root widget over the real providers, a vault created and unlocked in
// the test's own database, sessions in the real session manager, and the shell's "锁定".

#include "app/app.h"
#include "app/application/vault/vault_providers.h"
#include "app/application/vault/vault_service.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/brand_bar.h"
#include "app/features/shell/narrow_shell.h"
#include "app/features/shell/shell_icon_button.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/features/shell/shell_test_support.h"
#include "tests/support/screen/screen_grab.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

class AppShellLockTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (HasFatalFailure()) return;
        vault = await(container.read(vaultServiceProvider));
        await(vault->create(kRight));
        container.set(vaultUnlockedProvider, true);
        app = std::make_unique<VirelApp>(container);
        app->resize(1280, 720);
        app->show();
        drainEvents();
    }
    void TearDown() override {
        app.reset();
        ShellTest::TearDown();
    }

    AppShell* currentShell() const { return qobject_cast<AppShell*>(app->currentPage()); }

    void unlockAgain() {
        await(vault->unlock(kRight));
        container.set(vaultUnlockedProvider, true);
        drainEvents();
    }

    std::shared_ptr<VaultService> vault;
    std::unique_ptr<VirelApp> app;
};

TEST_F(AppShellLockTest, UnlockedTheProgramShowsTheWideShellWithNoSession) {
    ASSERT_EQ(app->location(), QStringLiteral("/app"));
    AppShell* s = currentShell();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isWide());
    EXPECT_TRUE(s->brandBar());
    grabToPng(app.get(), QStringLiteral("shell_app_unlocked"));
    app->resize(899, 720);
    drainEvents();
    EXPECT_FALSE(s->isWide());
    ASSERT_TRUE(s->narrowShell());
    EXPECT_TRUE(s->narrowShell()->navigationBar()->isVisible());
}

}  // namespace
}  // namespace virel::test
