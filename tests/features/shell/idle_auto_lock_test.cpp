// The idle lock around the whole program: the real providers (settings, the database in the test's own
// application-support folder with its seal key in the keyring, the vault service), a fake wall clock and ticks
// the test runs itself.

#include "app/features/shell/idle_auto_lock.h"
#include "app/app.h"
#include "app/application/sessions/session_providers.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/di/provider_container.h"
#include "app/core/settings/settings_providers.h"
#include "app/data/database/database_provider.h"
#include "app/features/vault/vault_gate_page.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/support/coro.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace virel::test {
namespace {

using namespace std::chrono_literals;
using Clock = IdleAutoLock::Clock;

class IdleAutoLockTest : public AppSupportTest {
  protected:
    // One run of the program, torn down the way it quits: the window, then the providers.
    struct Run {
        explicit Run(const std::function<Clock::time_point()>& now) {
            app = std::make_unique<VirelApp>(container, nullptr, IdleAutoLockOptions{now, 0ms});
            app->resize(1000, 640);
            app->show();
        }
        ~Run() {
            app.reset();
            container.dispose();
        }
        std::shared_ptr<VaultService> vault() { return await(container.read(vaultServiceProvider)); }
        std::shared_ptr<SessionManager> sessions() { return container.read(sessionManagerProvider); }
        bool unlocked() { return container.read(vaultUnlockedProvider); }
        void setAutoLockMinutes(int minutes) {
            await(container.read(appBootstrapProvider));
            auto settings = container.read(settingsProvider);
            await(settings->update(settings->state().copyWith({.autoLockMinutes = minutes})));
        }
        void tick() { await(app->idleLock().tick()); }

        ProviderContainer container;
        std::unique_ptr<VirelApp> app;
    };

    void SetUp() override { requireKeyring(); }

    // Creates the vault (or unlocks it) the way the gate does: the service first, then the flag.
    static void unlock(Run& run) {
        auto vault = run.vault();
        if (await(vault->hasVault())) {
            await(vault->unlock(kRight));
        } else {
            await(vault->create(kRight));
        }
        run.container.set(vaultUnlockedProvider, true);
        ASSERT_TRUE(waitUntil([&] { return run.app->location() == kAppLocation; }));
    }
    static std::shared_ptr<const LiveSession> openSession(Run& run, const QString& assetId) {
        Asset asset;
        asset.id = assetId;
        asset.type = AssetType::host;
        auto session = run.sessions()->open(asset, SessionKind::sftp);
        run.sessions()->setStatus(session->id, LiveSessionStatus::ready, std::nullopt,
                                  std::make_shared<SftpSessionHandle>(nullptr, nullptr));
        return session;
    }

    // What an input method sends while the user composes (preedit) and when the text is chosen (commit).
    static void sendInputMethod(QWidget* target, const QString& preedit, const QString& commit) {
        target->setFocus();
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty()) event.setCommitString(commit);
        QApplication::sendEvent(target, &event);
    }

    Clock::time_point start = Clock::time_point{} + 24h * 20000;
    Clock::time_point now = start;
    std::function<Clock::time_point()> clock = [this] { return now; };
};

TEST_F(IdleAutoLockTest, LocksAtTheFirstTickAfterTheIdleMinutesAndShowsTheGate) {
    Run run(clock);
    run.setAutoLockMinutes(1);
    unlock(run);
    auto a = openSession(run, QStringLiteral("a"));
    auto b = openSession(run, QStringLiteral("b"));
    const SessionHandle handle = a->handle;

    now = start + 59900ms;
    run.tick();
    EXPECT_TRUE(run.unlocked());
    EXPECT_EQ(run.sessions()->sessions().size(), 2);

    now = start + 60s;
    run.tick();
    EXPECT_FALSE(run.unlocked());
    EXPECT_TRUE(run.sessions()->sessions().isEmpty());
    EXPECT_EQ(a->status, LiveSessionStatus::closed);
    EXPECT_TRUE(std::get<std::shared_ptr<SftpSessionHandle>>(handle)->isClosed());
    EXPECT_FALSE(run.vault()->isUnlocked());
    EXPECT_THROW(run.vault()->dataKey(), VaultLockedException);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<VaultGatePage*>(run.app->currentPage()) != nullptr; }));
    EXPECT_EQ(run.app->location(), kVaultLocation);
    auto* gate = qobject_cast<VaultGatePage*>(run.app->currentPage());
    ASSERT_TRUE(waitUntil([&] { return gate->state() == VaultGatePage::State::form; }, 60000));
    ASSERT_TRUE(waitUntil([&] { return gate->entryAnimation()->state() == QAbstractAnimation::Stopped; }));
    grabToPng(run.app.get(), QStringLiteral("idle_lock_gate_after_lock"));

    // While locked, ticks do nothing.
    now = start + 1h;
    run.tick();
    EXPECT_FALSE(run.unlocked());

    // Unlocking restarts the idle time, though no key or click was seen.
    unlock(run);
    EXPECT_EQ(run.app->idleLock().lastActivity(), now);
    now += 59s;
    run.tick();
    EXPECT_TRUE(run.unlocked());
}

TEST_F(IdleAutoLockTest, ZeroMinutesNeverLocks) {
    Run run(clock);
    run.setAutoLockMinutes(0);
    unlock(run);
    now = start + 24h * 30;
    run.tick();
    EXPECT_TRUE(run.unlocked());
    // A change of the setting counts at the next tick.
    run.setAutoLockMinutes(5);
    run.tick();
    EXPECT_FALSE(run.unlocked());
}

TEST_F(IdleAutoLockTest, PressesWheelTurnsAndKeysCountAsActivityButMovesDoNot) {
    Run run(clock);
    unlock(run);
    auto* field = new QLineEdit(run.app.get());
    field->show();
    QDialog dialog(run.app.get());
    auto* dialogField = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(dialogField);
    dialog.show();
    QWidget* page = run.app->currentPage();
    ASSERT_TRUE(page);

    struct Case {
        const char* name;
        std::function<void()> act;
        bool counts;
    };
    const std::vector<Case> cases{
        {"mouse move", [&] { QTest::mouseMove(page, QPoint(20, 20)); }, false},
        {"button release", [&] { QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(5, 5)); }, false},
        {"click", [&] { QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(10, 10)); }, true},
        {"right press", [&] { QTest::mousePress(page, Qt::RightButton, {}, QPoint(10, 10)); }, true},
        {"wheel",
         [&] {
             QWheelEvent wheel(QPointF(10, 10), page->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(page, &wheel);
         },
         true},
        // The line edit takes the key itself; typing still counts.
        {"key in a line edit", [&] { QTest::keyClick(field, Qt::Key_A); }, true},
        {"key in a dialog", [&] { QTest::keyClick(dialogField, Qt::Key_B); }, true},
        {"enter in a dialog", [&] { QTest::keyClick(dialogField, Qt::Key_Return); }, true},
        // Chinese typed through an input method reaches the field as its composition and its commit, with no
        // key press at all.
        {"input method composing", [&] { sendInputMethod(field, QStringLiteral("ni"), QString()); }, true},
        {"input method commit", [&] { sendInputMethod(field, QString(), QStringLiteral("你好")); }, true},
        {"input method commit in a dialog", [&] { sendInputMethod(dialogField, QString(), QStringLiteral("表")); },
         true},
        {"input method with no text", [&] { sendInputMethod(field, QString(), QString()); }, false},
    };
    for (const Case& c : cases) {
        const Clock::time_point before = run.app->idleLock().lastActivity();
        now += 10s;
        c.act();
        EXPECT_EQ(run.app->idleLock().lastActivity(), c.counts ? now : before) << c.name;
    }
    EXPECT_EQ(field->text(), QStringLiteral("a你好"));
}

TEST_F(IdleAutoLockTest, ComingBackToTheForegroundRestartsTheIdleTime) {
    Run run(clock);
    run.setAutoLockMinutes(1);
    unlock(run);

    // Long in the background: the platform reports the application inactive, then active again.
    now = start + 10min;
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(run.app->idleLock().lastActivity(), start) << "going to the background is no activity";
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(run.app->idleLock().lastActivity(), now);
    run.tick();
    EXPECT_TRUE(run.unlocked()) << "the tick right after coming back does not lock";

    now += 59s;
    run.tick();
    EXPECT_TRUE(run.unlocked());
    now += 1s;
    run.tick();
    EXPECT_FALSE(run.unlocked());
}

TEST_F(IdleAutoLockTest, QuittingSealsTheDatabaseAndTheNextStartOpensIt) {
    const QString dir = support.virelDir();
    {
        Run run(clock);
        unlock(run);
        auto database = await(run.container.read(databaseProvider));
        // The event loop ends as it does when the window closes; the seal happens while it ends.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QApplication::exec();
        EXPECT_TRUE(database->isClosed());
        const QStringList files = QDir(dir).entryList({QStringLiteral("virel.db*")}, QDir::Files);
        EXPECT_EQ(files, QStringList{QStringLiteral("virel.db.sealed")}) << files.join(u' ').toStdString();
    }
    Run next(clock);
    auto vault = next.vault();
    ASSERT_TRUE(await(vault->hasVault()));
    await(vault->unlock(kRight));
    EXPECT_TRUE(vault->isUnlocked());
}

}  // namespace
}  // namespace virel::test
