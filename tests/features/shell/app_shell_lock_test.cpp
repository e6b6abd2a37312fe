// The lock as the program runs it: the root widget over the real providers, a vault created and unlocked in
// the test's own database, sessions in the real session manager, and the shell's "锁定".

#include "app/app.h"
#include "app/application/lock/vault_locker.h"
#include "app/application/sessions/session_clock.h"
#include "app/application/sync/sync_providers.h"
#include "app/application/vault/vault_providers.h"
#include "app/application/vault/vault_service.h"
#include "app/data/repositories/sqlite_vault_repository.h"
#include "app/features/settings/cloud_sync_page.h"
#include "app/features/settings/master_password_dialog.h"
#include "app/features/settings/settings_pages.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/brand_bar.h"
#include "app/features/shell/narrow_shell.h"
#include "app/features/shell/shell_dialog.h"
#include "app/features/vault/vault_gate_form.h"
#include "app/features/vault/vault_gate_page.h"
#include "tests/application/sync/sync_peer.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/data/database/support/memory_key_store.h"
#include "tests/features/shell/shell_test_support.h"
#include "tests/features/shell/unlocked_app_test.h"
#include "tests/support/log_history.h"
#include "tests/support/screen/host_window.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/virel_button.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace virel::test {
namespace {

class AppShellLockTest : public UnlockedAppTest {
  protected:
    void SetUp() override {
        UnlockedAppTest::SetUp();
        if (HasFatalFailure()) return;
        app->resize(1280, 720);
        app->show();
        drainEvents();
    }

    void unlockAgain() {
        await(vault->unlock(kRight));
        container.set(vaultUnlockedProvider, true);
        drainEvents();
    }

    // A ready terminal session and a ready file session, without servers.
    std::pair<std::shared_ptr<SshTerminalHandle>, std::shared_ptr<SftpSessionHandle>> openTwoSessions() {
        auto ssh = std::get<std::shared_ptr<SshTerminalHandle>>(offlineHandle(SessionKind::ssh));
        auto sftp = std::get<std::shared_ptr<SftpSessionHandle>>(offlineHandle(SessionKind::sftp));
        auto web = manager->open(testAsset(QStringLiteral("web")), SessionKind::ssh);
        manager->setStatus(web->id, LiveSessionStatus::ready, std::nullopt, ssh);
        auto files = manager->open(testAsset(QStringLiteral("files")), SessionKind::sftp);
        manager->setStatus(files->id, LiveSessionStatus::ready, std::nullopt, sftp);
        return {ssh, sftp};
    }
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

TEST_F(AppShellLockTest, LockClosesSessionsDropsTheKeyAndTakesTheShellDownWithItsDialogs) {
    struct Case {
        const char* name;
        QSize size;
        std::function<design::IconButton*(AppShell&)> lockButton;
    };
    const Case cases[] = {
        {"wide", QSize(1280, 720), [](AppShell& s) { return s.brandBar()->lockButton(); }},
        {"narrow", QSize(700, 900), [](AppShell& s) { return s.narrowShell()->lockButton(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->resize(c.size);
        drainEvents();
        QPointer<AppShell> s = currentShell();
        ASSERT_TRUE(s);
        const auto [ssh, sftp] = openTwoSessions();
        drainEvents();
        s->openSettings();
        drainEvents();
        QPointer<QDialog> settings = s->settingsDialog();
        ASSERT_TRUE(settings && settings->isVisible());

        design::IconButton* lock = c.lockButton(*s);
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock->toolTip(), QStringLiteral("锁定"));
        // The dialog is modal: the press goes to the button as the window's own click would once it is closed.
        lock->click();
        ASSERT_TRUE(waitUntil([&] { return app->location() == QStringLiteral("/vault"); }));
        drainEvents();
        EXPECT_TRUE(manager->sessions().isEmpty());
        EXPECT_TRUE(ssh->isDisposed());
        EXPECT_TRUE(sftp->isClosed());
        EXPECT_FALSE(vault->isUnlocked()) << "the data key is gone";
        EXPECT_FALSE(container.read(vaultUnlockedProvider));
        EXPECT_TRUE(qobject_cast<VaultGatePage*>(app->currentPage()));
        EXPECT_FALSE(s) << "the shell is taken down";
        EXPECT_FALSE(settings) << "and its dialog with it";

        // The next unlock builds a new shell whose start-up runs again.
        unlockAgain();
        AppShell* next = currentShell();
        ASSERT_TRUE(next);
        ASSERT_TRUE(waitUntil([&] { return next->startUp()->hasFinished(); }));
        EXPECT_TRUE(next->startUp()->updateCheckRan());
        EXPECT_TRUE(next->startUp()->cloudOfferRan());
    }
}

// A cloud pull into this vault locks it again, as the lock does, but leaves the sessions open: the program shows the
// gate, the sessions are still there, and the next unlock with the pulled password finds them.
TEST_F(AppShellLockTest, APullThatRelocksShowsTheGateAndKeepsTheSessions) {
    ASSERT_FALSE(syncPeerUrl().isEmpty()) << "needs the sync peer that scripts/test starts";
    SyncPeerControl peer;
    container.set(cloudKeyStoreProvider, std::static_pointer_cast<KeyStore>(std::make_shared<MemoryKeyStore>()));
    container.set(cloudBaseUrlProvider, syncPeerUrl());
    container.set(cloudSyncServiceProvider, detail::readyFuture(std::make_shared<CloudSyncService>(
                                                db, std::make_shared<SqliteVaultRepository>(db),
                                                std::make_unique<SecureHttpClient>(syncPeerConfig()))));
    const auto [ssh, sftp] = openTwoSessions();
    drainEvents();

    // Where the settings show it: in a page dialog over the shell, which the relock takes down with the shell.
    QPointer<CloudSyncPage> page = new CloudSyncPage(container);
    auto* pageDialog = new ShellDialog(
        page, [page](QSize window) { return cloudSyncPageCardSize(window, page.data()); }, currentShell(),
        ShellDialog::CardFrame::page);
    pageDialog->open();
    ASSERT_TRUE(waitUntil([&] { return page->tokenField()->isVisible(); }));
    QTest::keyClicks(page->tokenField(), peer.token);
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->signOutButton()->isVisible(); }));
    QTest::mouseClick(page->pushButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    ASSERT_EQ(page->errorText(), QString());

    QTest::mouseClick(page->mergeButton(), Qt::LeftButton);
    MasterPasswordDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (MasterPasswordDialog* d : page->findChildren<MasterPasswordDialog*>()) {
            if (d->isVisible()) dialog = d;
        }
        return dialog != nullptr;
    }));
    QTest::keyClicks(dialog->field(), kRight);
    QTest::mouseClick(dialog->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app->location() == QStringLiteral("/vault"); }));
    drainEvents();
    auto* gate = qobject_cast<VaultGatePage*>(app->currentPage());
    ASSERT_TRUE(gate);
    EXPECT_FALSE(page);
    // The password is typed at once: the field has the keyboard.
    ASSERT_TRUE(waitUntil([&] { return gate->state() == VaultGatePage::State::form; }));
    ASSERT_TRUE(waitUntil([&] { return gate->form()->passwordField()->hasFocus(); }));
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_EQ(manager->sessions().size(), 2);
    EXPECT_FALSE(ssh->isDisposed());
    EXPECT_FALSE(sftp->isClosed());

    unlockAgain();
    ASSERT_TRUE(currentShell());
    EXPECT_EQ(manager->sessions().size(), 2);
    delete page;
}

// What a platform timer that cannot be stopped throws: nothing derived from std::exception.
struct TimerStuck {};

// The session manager's timers on Qt's event loop, except that stopping one fails once the test has broken the
// clock. The session manager stops its idle probe when its last session closes, so closing everything then
// fails half-way.
class BreakableClock : public SessionClock {
  public:
    std::unique_ptr<SessionTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override {
        return std::make_unique<Timer>(qt_->singleShot(delay, std::move(fire)), broken);
    }
    std::unique_ptr<SessionTimer> periodic(std::chrono::milliseconds interval, std::function<void()> fire) override {
        return std::make_unique<Timer>(qt_->periodic(interval, std::move(fire)), broken);
    }

    std::shared_ptr<bool> broken = std::make_shared<bool>(false);

  private:
    class Timer : public SessionTimer {
      public:
        Timer(std::unique_ptr<SessionTimer> inner, std::shared_ptr<bool> broken)
            : inner_(std::move(inner)), broken_(std::move(broken)) {}
        void cancel() override {
            if (*broken_) throw TimerStuck{};
            inner_->cancel();
        }

      private:
        std::unique_ptr<SessionTimer> inner_;
        std::shared_ptr<bool> broken_;
    };

    std::shared_ptr<SessionClock> qt_ = qtSessionClock();
};

class AppShellLockFailingCloseTest : public AppShellLockTest {
  protected:
    void SetUp() override {
        SessionManagerOptions options;
        options.clock = clock;
        container.set(sessionManagerProvider, std::make_shared<SessionManager>(options));
        AppShellLockTest::SetUp();
    }
    void TearDown() override {
        *clock->broken = false;
        std::shared_ptr<SessionManager> sessions = manager;
        AppShellLockTest::TearDown();
        if (sessions) sessions->dispose();
    }

    std::shared_ptr<BreakableClock> clock = std::make_shared<BreakableClock>();
};

TEST_F(AppShellLockFailingCloseTest, AClosingThatThrowsStillLocksAndTheNextLockRunsAgain) {
    AppShell* s = currentShell();
    ASSERT_TRUE(s);
    const auto [ssh, sftp] = openTwoSessions();
    drainEvents();
    clearLogHistory();

    *clock->broken = true;
    s->brandBar()->lockButton()->click();
    ASSERT_TRUE(waitUntil([&] { return app->location() == QStringLiteral("/vault"); }));
    drainEvents();
    EXPECT_EQ(countLogged(QStringLiteral("Closing sessions on lock failed")), 1);
    EXPECT_TRUE(ssh->isDisposed());
    EXPECT_TRUE(sftp->isClosed());
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_THROW(vault->dataKey(), VaultLockedException);
    EXPECT_FALSE(container.read(vaultUnlockedProvider));
    EXPECT_TRUE(qobject_cast<VaultGatePage*>(app->currentPage()));
    EXPECT_FALSE(container.read(vaultLockerProvider)->isLocking());

    // The guard was released: after the next unlock "锁定" locks again.
    *clock->broken = false;
    unlockAgain();
    AppShell* next = currentShell();
    ASSERT_TRUE(next);
    next->brandBar()->lockButton()->click();
    ASSERT_TRUE(waitUntil([&] { return app->location() == QStringLiteral("/vault"); }));
    EXPECT_FALSE(vault->isUnlocked());
}

}  // namespace
}  // namespace virel::test
