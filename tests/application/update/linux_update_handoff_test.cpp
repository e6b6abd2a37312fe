/*
 * Runs LinuxUpdateHandoff on a real file in a temporary directory, with a recording callback in
 * place of the code that opens a folder. One package path and one AppUpdateInfo serve the whole
 * test, so the file is rewritten before each further hand-off: first intact, then altered, then
 * intact again with an opener that reports failure.
 */
#include "app/application/update/linux_update_handoff.h"

#include "tests/application/update/update_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"
#include "tests/support/file_bytes.h"
#include "tests/support/log_history.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

TEST(LinuxUpdateHandoff, HandsAVerifiedPackageToTheUserAndNeverRunsIt) {
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("velmora_update_7.deb"));
    const QByteArray data = packageBytes(4096);
    writeFile(package, data);
    const QFileDevice::Permissions before = QFileInfo(package).permissions();
    AppUpdateInfo info;
    info.size = data.size();
    info.sha256 = sha256Of(data);

    std::vector<QUrl> opened;
    LinuxUpdateHandoff handoff([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    await(handoff.handOff(package, info));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.path()));
    EXPECT_EQ(countLogged(QStringLiteral("Update package verified; folder opened: ") + dir.path()), 1);
    EXPECT_EQ(QFileInfo(package).permissions(), before);  // never made executable
    EXPECT_EQ(readFile(package), data);

    // A package changed since its download is deleted, and nothing is opened.
    struct Case {
        QByteArray content;
        QString code;
    };
    QByteArray tampered = data;
    // One flipped bit leaves the length at 4096, so the size matches and the hash has to catch it.
    // The other case has 4097 bytes; its hash differs too, yet the size is what gets reported.
    tampered[10] = tampered[10] ^ 1;
    for (const Case& c :
         {Case{tampered, QStringLiteral("sha256_mismatch")}, Case{data + "x", QStringLiteral("size_mismatch")}}) {
        // A refused hand-off deletes the file, so the second case needs it written afresh.
        writeFile(package, c.content);
        EXPECT_EQ(failureCode(handoff.handOff(package, info)), c.code);
        EXPECT_FALSE(QFileInfo::exists(package));
    }
    EXPECT_EQ(opened.size(), 1u);

    // No file manager to open it: the user learns where the package is.
    writeFile(package, data);
    LinuxUpdateHandoff closed([](const QUrl&) { return false; });
    QString message;
    EXPECT_EQ(failureCode(closed.handOff(package, info), &message), QStringLiteral("null"));
    EXPECT_TRUE(message.endsWith(dir.path())) << message.toStdString();
}

}  // namespace
}  // namespace virel::test
