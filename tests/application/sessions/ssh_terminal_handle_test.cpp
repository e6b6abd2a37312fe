// The handle's own rules, without a server: fingerprint text, scroll-back budget, banner, disposal.

#include "app/application/sessions/ssh_terminal_handle.h"
#include "app/application/sessions/session_handle.h"
#include "tests/application/sessions/terminal_text.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// A handle without a shell: it starts remote-closed, which leaves its emulator and budget to look at.
std::unique_ptr<SshTerminalHandle> offlineHandle(int maxLines = 1000, const QString& fingerprint = {}) {
    return std::make_unique<SshTerminalHandle>(nullptr, fingerprint, QStringLiteral("10.0.0.5"), maxLines, 22, nullptr,
                                               QStringLiteral("root"));
}

TEST(SshTerminalHandleTest, FingerprintShortTable) {
    // 7 + 35 + 8 characters make 50, and the size check guards that sum. Texts of up to 24
    // characters stay whole, and longer ones keep the first 12 and the last 8 around an ellipsis.
    // The 25-character row is therefore the shortest one cut. Blanks at both ends are trimmed
    // before the length counts.
    const QString fifty = QStringLiteral("SHA256:") + QString(35, u'A') + QStringLiteral("bcdefghi");
    ASSERT_EQ(fifty.size(), 50);
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {QString(24, u'x'), QString(24, u'x')},
        {QStringLiteral("  ") + QString(24, u'y') + QStringLiteral("\t"), QString(24, u'y')},
        {QStringLiteral("0123456789abcdefghijklmno"), QStringLiteral("0123456789ab\u2026hijklmno")},
        {fifty, QStringLiteral("SHA256:AAAAA\u2026bcdefghi")},
        {QStringLiteral(" ") + fifty + QStringLiteral(" "), QStringLiteral("SHA256:AAAAA\u2026bcdefghi")},
    };
    for (const auto& [fingerprint, shown] : cases) {
        EXPECT_EQ(SshTerminalHandle::shortenFingerprint(fingerprint), shown) << fingerprint.toStdString();
    }
}

TEST(SshTerminalHandleTest, ScrollbackBudgetTable) {
    // The budget is clamped to 500 through 8000 lines, and a value in between passes unchanged.
    EXPECT_EQ(offlineHandle(100)->terminal().maxScrollbackLines(), 500);
    EXPECT_EQ(offlineHandle(20000)->terminal().maxScrollbackLines(), 8000);
    EXPECT_EQ(offlineHandle(3000)->terminal().maxScrollbackLines(), 3000);

    auto handle = offlineHandle(5000);
    TerminalModel& terminal = handle->terminal();
    QByteArray lines;
    // After the last CR LF the cursor sits on an empty row, so the screen shows rows() - 1
    // numbered lines. That leaves n1 to n3001 in the scroll-back.
    for (int i = 1; i <= 3000 + terminal.rows(); ++i) lines += "n" + QByteArray::number(i) + "\r\n";
    terminal.write(lines);
    // The banner's two lines and the "Disconnected" lines went up first; the numbered lines follow.
    ASSERT_GE(terminal.scrollbackLength(), 3000);
    // A smaller budget drops the oldest lines at once: 3001 - 1200 + 1 = 1802 is the first one
    // left.
    handle->applyScrollbackBudget(1200);
    EXPECT_EQ(terminal.scrollbackLength(), 1200);
    EXPECT_EQ(terminal.maxScrollbackLines(), 1200);
    EXPECT_EQ(lineText(terminal, terminal.firstLine()), QStringLiteral("n1802"));
    EXPECT_EQ(lineText(terminal, terminal.screenTop() - 1), QStringLiteral("n3001"));

    // 100 is raised to 500 here as well, so the first line left is 3001 - 500 + 1 = 2502.
    handle->applyScrollbackBudget(100);
    EXPECT_EQ(terminal.scrollbackLength(), 500);
    EXPECT_EQ(lineText(terminal, terminal.firstLine()), QStringLiteral("n2502"));
    // A larger budget only makes room for later lines; those already dropped do not come back.
    handle->applyScrollbackBudget(20000);
    EXPECT_EQ(terminal.maxScrollbackLines(), 8000);
    EXPECT_EQ(terminal.scrollbackLength(), 500);

    handle->dispose();
    // 600 lies inside the allowed range, so an unchanged 8000 shows that the call was ignored, not
    // clamped.
    handle->applyScrollbackBudget(600);
    EXPECT_EQ(terminal.maxScrollbackLines(), 8000);
}

TEST(SshTerminalHandleTest, LabelAndBannerWithoutFingerprint) {
    auto handle = offlineHandle();
    EXPECT_EQ(handle->remoteLabel(), QStringLiteral("root@10.0.0.5:22"));
    EXPECT_TRUE(handle->isBannerWritten());
    EXPECT_EQ(lineText(handle->terminal(), 0), QStringLiteral("Connected  root@10.0.0.5:22"));
    // No host key line; the "Disconnected" line follows once the output queue ran.
    EXPECT_TRUE(waitUntil([&] { return lineText(handle->terminal(), 2) == QStringLiteral("Disconnected"); }));
    EXPECT_EQ(lineText(handle->terminal(), 1), QString());
}

TEST(SshTerminalHandleTest, DisposeSessionHandleByKind) {
    // An empty handle, and the null terminal pointer further down, must pass through without a
    // crash.
    disposeSessionHandle(SessionHandle{});
    // The local shared pointer keeps the object alive after disposal, so its state can still be
    // read.
    auto terminal = std::shared_ptr<SshTerminalHandle>(offlineHandle());
    disposeSessionHandle(terminal);
    EXPECT_TRUE(terminal->isDisposed());
    disposeSessionHandle(std::shared_ptr<SshTerminalHandle>());
    auto sftp = std::make_shared<SftpSessionHandle>(nullptr, nullptr);
    EXPECT_EQ(sftp->cwd, QStringLiteral("/"));
    disposeSessionHandle(sftp);
    EXPECT_TRUE(sftp->isClosed());
}

TEST(SshTerminalHandleTest, DisposedHandleIgnoresEverything) {
    auto handle = offlineHandle();
    int changes = 0;
    // Both callbacks raise the same counter, so zero covers the one set before disposal and the
    // one set after it.
    handle->setOnChanged([&] { ++changes; });
    handle->dispose();
    handle->dispose();
    handle->setOnChanged([&] { ++changes; });
    handle->pasteInput(QStringLiteral("ls\n"));
    EXPECT_TRUE(handle->isDisposed());
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace virel::test
