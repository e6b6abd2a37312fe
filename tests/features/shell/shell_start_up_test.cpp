/*
 * Tests what the shell does by itself after it appears: a delayed update check, and an offer to
 * sync when the vault here is empty and the cloud has data. Each test passes hooks that take the
 * place of the delay, the check and the cloud query, shows a shell with them, and polls the
 * start-up object until a step has run or a dialog is there. The hooks report back through
 * references to the test's locals, so a test that goes through several cases takes its shell down
 * before the next one starts.
 */
#include "app/features/shell/shell_start_up.h"

#include "app/data/repositories/repository_providers.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/shell_dialog.h"
#include "tests/features/shell/shell_test_support.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

class ShellStartUpTest : public ShellTest {
  protected:
    // Shows the shell and waits until both steps have ended.
    AppShell& startShell(ShellStartUpHooks hooks) {
        AppShell& s = showShell(QSize(1280, 720), std::move(hooks));
        EXPECT_TRUE(waitUntil([&] { return s.startUp()->updateCheckRan() && s.startUp()->cloudOfferRan(); }));
        return s;
    }

    static bool waitFinished(AppShell& s) {
        return waitUntil([&] { return s.startUp()->hasFinished(); });
    }

    // Writes through the container's own repository, so the shell built on that container finds
    // the asset. Call it before the shell is shown.
    void addLocalAsset() {
        auto repository = await(container.read(assetRepositoryProvider));
        await(repository->upsertAsset(testAsset(QStringLiteral("local"))));
    }

    // Hooks with no delay and a fixed answer about the cloud. The counter may be null; otherwise
    // the hook keeps its address, so it must live as long as the hook can be called.
    static ShellStartUpHooks remoteDataHooks(bool answer, int* asked = nullptr) {
        ShellStartUpHooks hooks;
        hooks.updateDelay = 0ms;
        hooks.hasRemoteData = [answer, asked]() -> QCoro::Task<bool> {
            if (asked) ++*asked;
            co_return answer;
        };
        return hooks;
    }
};

// Leaves the delay at its default, which has to be at least 800 ms, counted from the first frame
// and not from the construction of the shell.
TEST_F(ShellStartUpTest, TheUpdateCheckRunsOnceTheDelayAfterTheFirstFrame) {
    int calls = 0;
    std::chrono::steady_clock::time_point calledAt;
    QWidget* calledWith = nullptr;
    ShellStartUpHooks hooks;
    hooks.checkForUpdate = [&](QWidget* over) -> QCoro::Task<void> {
        ++calls;
        calledAt = std::chrono::steady_clock::now();
        calledWith = over;
        co_return;
    };
    AppShell& s = showShell(QSize(1280, 720), hooks);
    ASSERT_TRUE(waitFinished(s));
    // The time of the first frame is read below, so there must have been one.
    ASSERT_TRUE(s.hasPaintedFirstFrame());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledWith, &s);
    EXPECT_GE(calledAt - s.firstFrameAt(), 800ms);

    // Later frames and another start ask nothing more of the steps.
    s.repaint();
    s.startUp()->start();
    resizeShell(QSize(700, 720));
    drainEvents();
    EXPECT_EQ(calls, 1);
}

TEST_F(ShellStartUpTest, AShellTakenDownDuringTheDelayEndsItsStartUp) {
    int calls = 0;
    ShellStartUpHooks hooks;
    // Long enough that the wait cannot run out during the test, so only the end of the shell can
    // end it.
    hooks.updateDelay = std::chrono::hours(1);
    hooks.checkForUpdate = [&](QWidget*) -> QCoro::Task<void> {
        ++calls;
        co_return;
    };
    AppShell& s = showShell(QSize(1280, 720), hooks);
    // This turns true while the hour is still running, with the check not yet called. It tells
    // that the step was entered, so the shell is taken down in the middle of the wait.
    ASSERT_TRUE(waitUntil([&] { return s.startUp()->updateCheckRan(); }));
    shell.reset();
    // The wait ends with the shell (a leak check sees a wait left suspended) and the check never runs.
    drainEvents();
    EXPECT_EQ(calls, 0);
}

TEST_F(ShellStartUpTest, TheOfferComesOnlyWithNoLocalAssetAndRemoteData) {
    struct Case {
        const char* name;
        bool localAsset;
        std::optional<bool> remote;  // nullopt: the hook throws
        bool offered;
    };
    const Case cases[] = {
        {"empty vault, data in the cloud", false, true, true},
        {"an asset here", true, true, false},
        {"empty cloud", false, false, false},
        {"unreachable cloud", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.localAsset) addLocalAsset();
        int asked = 0;
        // For the unreachable cloud, value_or only supplies a filler; the hook is replaced just
        // below.
        ShellStartUpHooks hooks = remoteDataHooks(c.remote.value_or(false), &asked);
        if (!c.remote) {
            hooks.hasRemoteData = [&asked]() -> QCoro::Task<bool> {
                ++asked;
                throw std::runtime_error("no route to host");
                // Never reached, but it makes the lambda a coroutine. The exception is then kept
                // in the task and comes out where the task is awaited; without this line it would
                // be thrown by the call itself.
                co_return false;
            };
        }
        AppShell& s = showShell(QSize(1280, 720), hooks);
        if (c.offered) {
            // Nobody answers the offer here, so the wait is for the dialog and not for the end of
            // the start-up.
            ASSERT_TRUE(waitUntil([&] { return s.startUp()->offerDialog() != nullptr; }));
            EXPECT_TRUE(s.startUp()->offerDialog()->isVisible());
        } else {
            ASSERT_TRUE(waitFinished(s));
            EXPECT_FALSE(s.startUp()->offerDialog());
            EXPECT_FALSE(s.findChild<ShellDialog*>()) << "no dialog of any kind";
        }
        // With a local asset the cloud is not even asked.
        EXPECT_EQ(asked, c.localAsset ? 0 : 1);
        shell.reset();
        drainEvents();
        // The cases share one database. If the asset stayed, the two cases after it would no
        // longer start from an empty vault, and their cloud would not be asked.
        if (c.localAsset) {
            auto repository = await(container.read(assetRepositoryProvider));
            await(repository->deleteAsset(testAsset(QStringLiteral("local")).id));
        }
    }
}

TEST_F(ShellStartUpTest, OfferAnswers) {
    struct Case {
        const char* name;
        // Answers the offer; true when it should lead to the cloud sync dialog.
        std::function<void(CloudOfferDialog&)> answer;
        bool syncs;
    };
    // The press outside goes to the dialog widget itself, 3 pixels from its top left corner, and
    // counts as a refusal just like the button for later.
    const Case cases[] = {
        {"later", [](CloudOfferDialog& d) { QTest::mouseClick(d.laterButton(), Qt::LeftButton); }, false},
        {"a press outside", [](CloudOfferDialog& d) { QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(3, 3)); },
         false},
        {"sync", [](CloudOfferDialog& d) { QTest::mouseClick(d.syncButton(), Qt::LeftButton); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppShell& s = showShell(QSize(1280, 720), remoteDataHooks(true));
        ASSERT_TRUE(waitUntil([&] { return s.startUp()->offerDialog() != nullptr; }));
        // A QPointer turns null when the dialog is deleted, so it can still be tested after the
        // answer; a plain pointer would dangle.
        QPointer<CloudOfferDialog> offer = s.startUp()->offerDialog();
        EXPECT_EQ(offer->laterButton()->text(), QStringLiteral("稍后"));
        EXPECT_EQ(offer->syncButton()->text(), QStringLiteral("同步"));
        c.answer(*offer);
        // The dialog is looked at only if the start-up has not finished in time, so an open sync
        // dialog is accepted as an outcome too.
        ASSERT_TRUE(waitFinished(s) || s.startUp()->cloudSyncDialog());
        drainEvents();
        EXPECT_FALSE(offer) << "the offer is gone after its answer";
        QDialog* sync = s.startUp()->cloudSyncDialog();
        if (c.syncs) {
            ASSERT_TRUE(sync);
            EXPECT_TRUE(sync->isVisible());
            // The name is given by the page factory in recordingScreens, so finding it shows that
            // the dialog holds the page from the shell's screens.
            QWidget* page = sync->findChild<QWidget*>(QStringLiteral("testCloudSyncPage"));
            ASSERT_TRUE(page);
            auto* dialog = qobject_cast<ShellDialog*>(sync);
            ASSERT_TRUE(dialog);
            // The size is that of the card inside the dialog, not of the dialog.
            EXPECT_EQ(dialog->card()->size(), QSize(480, 420));
        } else {
            EXPECT_FALSE(sync);
        }
        shell.reset();
        drainEvents();
    }
}

// The check throws inside its task with no delay before it, and the offer must still appear.
TEST_F(ShellStartUpTest, AFailingUpdateCheckIsSilentAndTheOfferStillRuns) {
    ShellStartUpHooks hooks = remoteDataHooks(true);
    hooks.checkForUpdate = [](QWidget*) -> QCoro::Task<void> {
        throw std::runtime_error("update_check_failed");
        co_return;
    };
    AppShell& s = showShell(QSize(1280, 720), hooks);
    ASSERT_TRUE(waitUntil([&] { return s.startUp()->offerDialog() != nullptr; }));
}

TEST_F(ShellStartUpTest, AnOpenOfferGoesWithTheShell) {
    AppShell& s = showShell(QSize(1280, 720), remoteDataHooks(true));
    ASSERT_TRUE(waitUntil([&] { return s.startUp()->offerDialog() != nullptr; }));
    // Taken while the offer is open, so that it can tell afterwards whether the dialog was deleted
    // along with the shell.
    QPointer<CloudOfferDialog> offer = s.startUp()->offerDialog();
    shell.reset();
    drainEvents();
    EXPECT_FALSE(offer);
}

}  // namespace
}  // namespace virel::test
