/*
 * Checks how a copied secret leaves the clipboard: by expiry, by an explicit clear, or by the
 * application quitting. The fixture swaps in a scheduler that stores each callback, so a test
 * copies, changes the clipboard if it likes, then fires a chosen expiry by its index without
 * waiting. The clipboard and the scheduler are shared by the whole process, so the fixture sets
 * them up and resets them around each test.
 */
#include "app/core/clipboard/secure_clipboard.h"
#include "tests/support/coro.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace virel {
namespace {

using namespace std::chrono_literals;

// Expiry is driven by a scheduler that records each delay and fires when the test says the time is up.
class SecureClipboardTest : public ::testing::Test {
  protected:
    struct Scheduled {
        std::chrono::milliseconds delay;
        std::function<void()> callback;
    };

    void SetUp() override {
        SecureClipboard::setScheduler([this](std::chrono::milliseconds delay, std::function<void()> callback) {
            scheduled.push_back({delay, std::move(callback)});
        });
        clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override {
        // Clear first, then take the scheduler away: it captures this fixture, and a later copy
        // must not call into a destroyed object.
        SecureClipboard::clearPendingNow();
        SecureClipboard::setScheduler({});
    }
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
    static void copy(const QString& text, std::chrono::milliseconds ttl = SecureClipboard::kTtl) {
        test::await(SecureClipboard::copyWithTtl(text, ttl));
    }
    // A fired callback stays in the list, so a superseded expiry can still be fired. at() throws
    // when the copy scheduled nothing.
    void timeIsUp(std::size_t index) { scheduled.at(index).callback(); }

    std::vector<Scheduled> scheduled;
};

TEST_F(SecureClipboardTest, ClearsItsOwnTextWhenTheTimeIsUp) {
    copy(QStringLiteral("s3cret"));
    ASSERT_EQ(scheduled.size(), 1u);
    // The copy passed no time of its own, so this pins the default; chrono compares 30s with the
    // stored milliseconds by value.
    EXPECT_EQ(scheduled[0].delay, 30s);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("s3cret"));
    timeIsUp(0);
    EXPECT_TRUE(clipboard()->text().isEmpty());
}

TEST_F(SecureClipboardTest, ANewerCopyCancelsTheOlderTimer) {
    copy(QStringLiteral("first"), 2000ms);
    copy(QStringLiteral("second"), 2000ms);
    ASSERT_EQ(scheduled.size(), 2u);
    timeIsUp(0);  // the first copy's time, before the second's
    EXPECT_EQ(clipboard()->text(), QStringLiteral("second"));
    timeIsUp(1);
    EXPECT_TRUE(clipboard()->text().isEmpty());
}

TEST_F(SecureClipboardTest, ACopyOfTheSameTextAgainRestartsItsTime) {
    copy(QStringLiteral("s3cret"));
    copy(QStringLiteral("s3cret"));
    // The clipboard still holds the same text here, so comparing texts is not enough: the first
    // expiry must be known as superseded.
    timeIsUp(0);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("s3cret"));
    timeIsUp(1);
    EXPECT_TRUE(clipboard()->text().isEmpty());
}

TEST_F(SecureClipboardTest, NeverTouchesWhatTheUserCopiedSince) {
    copy(QStringLiteral("s3cret"));
    clipboard()->setText(QStringLiteral("user text"));
    timeIsUp(0);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("user text"));
    test::await(SecureClipboard::clearPending());
    EXPECT_EQ(clipboard()->text(), QStringLiteral("user text"));
}

TEST_F(SecureClipboardTest, ClearPendingClearsAtOnceAndOnlyOnce) {
    copy(QStringLiteral("s3cret"));
    test::await(SecureClipboard::clearPending());
    EXPECT_TRUE(clipboard()->text().isEmpty());
    // The cancelled expiry does nothing later to the user's next copy of the same text.
    clipboard()->setText(QStringLiteral("s3cret"));
    // The text matches the old secret again, but the first clear ended its pending state, so this
    // one belongs to the user.
    test::await(SecureClipboard::clearPending());
    EXPECT_EQ(clipboard()->text(), QStringLiteral("s3cret"));
    timeIsUp(0);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("s3cret"));
}

// The application's own quit: its event loop ends, aboutToQuit is emitted, and a copied secret still on the
// clipboard goes with it.
TEST_F(SecureClipboardTest, QuittingTheApplicationClearsAPendingSecret) {
    copy(QStringLiteral("s3cret"));
    ASSERT_EQ(clipboard()->text(), QStringLiteral("s3cret"));
    // Empty until the slot runs, which tells "never heard the quit" from "heard it and read an
    // empty clipboard".
    std::optional<QString> heard;
    const QMetaObject::Connection listening = QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&] { heard = clipboard()->text(); });
    // Posted as a zero timer because quit() has no effect before exec() has started the loop.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    // The slot captures locals by reference and the application outlives this test, so it must not
    // stay connected.
    QObject::disconnect(listening);
    ASSERT_TRUE(heard) << "the loop ended by the quit";
    EXPECT_EQ(*heard, QString()) << "cleared by the time the program's other parts hear of the quit";
    EXPECT_TRUE(clipboard()->text().isEmpty());
}

}  // namespace
}  // namespace virel
