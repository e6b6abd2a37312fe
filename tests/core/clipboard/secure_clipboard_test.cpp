#include "app/core/clipboard/secure_clipboard.h"
#include "tests/support/coro.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace virel {
namespace {

using namespace std::chrono_literals;

class SecureClipboardTest : public ::testing::Test {
  protected:
    void SetUp() override { clipboard()->setText(QStringLiteral("before")); }
    void TearDown() override { SecureClipboard::clearPendingNow(); }
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
    static void copy(const QString& text, std::chrono::milliseconds ttl) {
        test::await(SecureClipboard::copyWithTtl(text, ttl));
    }
};

TEST_F(SecureClipboardTest, ClearsItsOwnTextWhenTheTimeIsUp) {
    copy(QStringLiteral("s3cret"), 150ms);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("s3cret"));
    EXPECT_TRUE(test::waitUntil([] { return clipboard()->text().isEmpty(); }, 3000));
}

TEST_F(SecureClipboardTest, ANewerCopyCancelsTheOlderTimer) {
    copy(QStringLiteral("first"), 2000ms);
    test::spin(1000);
    copy(QStringLiteral("second"), 2000ms);
    test::spin(1500);  // past the first copy's time, well before the second's
    EXPECT_EQ(clipboard()->text(), QStringLiteral("second"));
    EXPECT_TRUE(test::waitUntil([] { return clipboard()->text().isEmpty(); }, 3000));
}

TEST_F(SecureClipboardTest, NeverTouchesWhatTheUserCopiedSince) {
    copy(QStringLiteral("s3cret"), 100ms);
    clipboard()->setText(QStringLiteral("user text"));
    test::spin(300);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("user text"));
    test::await(SecureClipboard::clearPending());
    EXPECT_EQ(clipboard()->text(), QStringLiteral("user text"));
}

TEST_F(SecureClipboardTest, ClearPendingClearsAtOnceAndOnlyOnce) {
    copy(QStringLiteral("s3cret"), 30s);
    test::await(SecureClipboard::clearPending());
    EXPECT_TRUE(clipboard()->text().isEmpty());
    // The cancelled timer does not fire later over the user's next copy of the same text.
    clipboard()->setText(QStringLiteral("s3cret"));
    test::await(SecureClipboard::clearPending());
    EXPECT_EQ(clipboard()->text(), QStringLiteral("s3cret"));
}

TEST_F(SecureClipboardTest, AnInstalledDelayedCallDecidesWhenTheTimeIsUp) {
    std::vector<std::function<void()>> due;
    std::vector<std::chrono::milliseconds> delays;
    SecureClipboard::setDelayedCall([&](std::chrono::milliseconds delay, std::function<void()> callback) {
        delays.push_back(delay);
        due.push_back(std::move(callback));
    });
    const auto expire = [&](size_t i) { due.at(i)(); };

    test::await(SecureClipboard::copyWithTtl(QStringLiteral("s3cret")));
    EXPECT_EQ(delays.back(), SecureClipboard::kTtl);
    expire(0);
    EXPECT_TRUE(clipboard()->text().isEmpty());

    // A replaced copy's expiry leaves the newer one alone; so does an expiry after a clear.
    copy(QStringLiteral("first"), 30s);
    copy(QStringLiteral("second"), 30s);
    expire(1);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("second"));
    test::await(SecureClipboard::clearPending());
    clipboard()->setText(QStringLiteral("second"));
    expire(2);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("second"));
    SecureClipboard::setDelayedCall({});
}

}  // namespace
}  // namespace virel
