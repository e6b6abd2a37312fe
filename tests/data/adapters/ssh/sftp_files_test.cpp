/*
 * Compares what the adapter reports over SFTP about listing, existence and deletion with what Qt
 * and POSIX calls see locally, which works because the SSH server runs on the same machine. Tests
 * that need files build them in a scratch folder first, then open a channel and run the adapter's
 * calls on it, either awaiting the result or turning the failure into its code. Tests that count
 * log lines clear the shared log history between setup and the calls under test, so that setup
 * cannot add to the count.
 */
#include "app/core/logging/virel_logger.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"
#include "tests/support/log_history.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace virel::test {
namespace {

// A set ignores the order in which the server lists entries, but it also hides a name that is
// listed twice.
QSet<QString> names(const QList<SftpEntry>& entries) {
    QSet<QString> out;
    for (const SftpEntry& e : entries) out.insert(e.name);
    return out;
}

class SftpFilesTest : public SshAdapterTest {};

TEST_F(SftpFilesTest, TheEmptyPathListsTheRoot) {
    auto sftp = openSftp();
    const QList<SftpEntry> root = await(adapter->listDir(sftp, QString()));
    // The server runs on this machine: its root is ours.
    const QStringList local =
        QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Hidden and System above bring dot files and dangling links into the local list; without them
    // the two sets would differ on a machine whose root holds such entries.
    EXPECT_EQ(names(root), QSet<QString>(local.begin(), local.end()));
    for (const SftpEntry& e : root) {
        // The root's own path already ends in a slash, so plain joining with another would give
        // "//etc" where "/etc" is wanted.
        EXPECT_EQ(e.path, QStringLiteral("/") + e.name);
        EXPECT_NE(e.name, QStringLiteral("."));
        EXPECT_NE(e.name, QStringLiteral(".."));
    }
    const auto etc = std::find_if(root.begin(), root.end(), [](const SftpEntry& e) { return e.name == "etc"; });
    // The iterator is dereferenced next, so a missing entry has to end the test here.
    ASSERT_NE(etc, root.end());
    EXPECT_TRUE(etc->isDir);
    EXPECT_EQ(etc->uid, 0u);
    EXPECT_EQ(etc->modeLabel().left(1), QStringLiteral("d"));
    // Empty and "." parts drop out and ".." cannot climb above the root, so this spelling is "/"
    // again.
    EXPECT_EQ(names(await(adapter->listDir(sftp, QStringLiteral("/..//./")))), names(root));
}

TEST_F(SftpFilesTest, ListingKeepsGoodEntriesAndSkipsOddNames) {
    RemoteFolder folder(env, QStringLiteral("list"));
    folder.makeFile(QStringLiteral("plain.txt"), "12345");
    folder.makeDir(QStringLiteral("sub"));
    // Linux allows a backslash, a newline and a tab in a file name. These three are expected to be
    // left out of the listing, while the name with outer spaces must come back untrimmed.
    folder.makeFile(QStringLiteral("back\\slash"), "x");
    folder.makeFile(QStringLiteral("new\nline"), "x");
    folder.makeFile(QStringLiteral("tab\there"), "x");
    folder.makeFile(QStringLiteral(" spaced "), "x");
    // "caf" and the Latin-1 byte E9, not UTF-8, beside "caf" and U+FFFD written out, which it would decode to.
    for (const QByteArray& name : {QByteArray("caf\xE9"), QByteArray("caf\xEF\xBF\xBD")}) {
        // The name is joined on as bytes after the folder path is encoded, because a QString could
        // not carry the lone byte E9 to the disk unchanged.
        const int fd = ::open((QFile::encodeName(folder.path()) + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_EQ(::symlink("plain.txt", QFile::encodeName(folder.path() + "/link").constData()), 0);
    ::chmod(QFile::encodeName(folder.path() + "/plain.txt").constData(), 0640);
    // Whole seconds, since the timestamp is compared at that precision below. The chmod above does
    // not alter the modification time.
    const qint64 mtime = QFileInfo(folder.path() + "/plain.txt").lastModified().toSecsSinceEpoch();

    auto sftp = openSftp();
    clearLogHistory();
    const QList<SftpEntry> entries = await(adapter->listDir(sftp, folder.path() + QStringLiteral("/")));
    // Nine entries were made and five are expected. Decoding the E9 name loosely would give two
    // entries with the same text and path; the set would hide that, but the skip count below would
    // then be 3 instead of 4.
    EXPECT_EQ(names(entries), (QSet<QString>{"plain.txt", "sub", "link", " spaced ", QStringLiteral("caf\uFFFD")}));

    int skipped = 0;
    for (const LogEntry& e : logHistory()) {
        if (e.level == LogLevel::warning &&
            e.message.startsWith(QStringLiteral("SFTP skipped entry in ") + folder.path())) {
            ++skipped;
            EXPECT_FALSE(e.message.contains(QLatin1Char('\n'))) << "a name must not break the log line";
        }
    }
    EXPECT_EQ(skipped, 4) << "three odd names and the one that is not UTF-8";

    for (const SftpEntry& e : entries) {
        // The folder was listed with a trailing slash, which must not turn into a double slash in
        // the entry paths.
        EXPECT_EQ(e.path, folder.path() + QLatin1Char('/') + e.name);
        if (e.name == QLatin1String("plain.txt")) {
            EXPECT_FALSE(e.isDir);
            EXPECT_FALSE(e.isLink);
            EXPECT_EQ(e.size, 5);
            // 0640 reads as rw-, r-- and ---. The explicit chmod makes this exact, as the mode
            // given at creation is subject to the umask.
            EXPECT_EQ(e.modeLabel(), QStringLiteral("-rw-r-----"));
            EXPECT_EQ(e.octalMode(), QStringLiteral("640"));
            EXPECT_EQ(e.extension(), QStringLiteral("txt"));
            ASSERT_TRUE(e.modified);
            EXPECT_EQ(e.modified->toSecsSinceEpoch(), mtime);
            EXPECT_EQ(e.modified->timeSpec(), Qt::LocalTime);
            EXPECT_EQ(e.uid, static_cast<quint32>(QFileInfo(folder.path() + "/plain.txt").ownerId()));
        }
        if (e.name == QLatin1String("sub")) {
            EXPECT_TRUE(e.isDir);
        }
        if (e.name == QLatin1String("link")) {
            EXPECT_TRUE(e.isLink);
            // The link is described as itself: its target is a regular file, which would show "-"
            // here.
            EXPECT_EQ(e.modeLabel().left(1), QStringLiteral("l"));
        }
    }
}

TEST_F(SftpFilesTest, ExistsAndErrorsOfAMissingDirectory) {
    RemoteFolder folder(env, QStringLiteral("exists"));
    folder.makeFile(QStringLiteral("f"), "x");
    auto sftp = openSftp();
    EXPECT_TRUE(await(adapter->exists(sftp, folder.path() + QStringLiteral("/f"))));
    EXPECT_TRUE(await(adapter->exists(sftp, folder.path())));
    // A missing path is an ordinary false for exists(), whereas listDir() below fails with a code.
    EXPECT_FALSE(await(adapter->exists(sftp, folder.path() + QStringLiteral("/missing"))));
    EXPECT_EQ(failureCode(adapter->listDir(sftp, folder.path() + QStringLiteral("/missing"))),
              QStringLiteral("sftp_no_such_file"));
}

TEST_F(SftpFilesTest, DeleteGuards) {
    auto sftp = openSftp();
    // Each of these has to be recognised as the root after the path is tidied, the empty path and
    // a lone backslash included.
    for (const char* root : {"/", "", ".", "//", "/..", "\\"}) {
        QString message;
        EXPECT_EQ(failureCode(adapter->deleteFile(sftp, QString::fromLatin1(root)), &message),
                  QStringLiteral("delete_root"))
            << root;
        EXPECT_EQ(message, QStringLiteral("禁止删除根目录"));
        EXPECT_EQ(failureCode(adapter->deleteEmptyDir(sftp, QString::fromLatin1(root))), QStringLiteral("delete_root"));
    }
    // "/var/tmpx" would catch a guard that compares path text without regard to the slash after a
    // folder name. "/home/../etc/hosts" is really "/etc/hosts", so ".." must be resolved before
    // the check.
    for (const char* path : {"/etc", "/etc/passwd", "/usr/local/bin", "/var/log", "/var/tmpx", "/home/../etc/hosts"}) {
        QString message;
        EXPECT_EQ(failureCode(adapter->deleteFile(sftp, QString::fromLatin1(path)), &message),
                  QStringLiteral("delete_sensitive"))
            << path;
        EXPECT_TRUE(message.startsWith(QStringLiteral("目标路径过于敏感，已阻止删除：/"))) << message.toStdString();
        EXPECT_EQ(failureCode(adapter->deleteEmptyDir(sftp, QString::fromLatin1(path))),
                  QStringLiteral("delete_sensitive"));
    }
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/etc/passwd")));
}

TEST_F(SftpFilesTest, DeletesAFileAndOnlyEmptyDirectories) {
    RemoteFolder folder(env, QStringLiteral("delete"));
    folder.makeDir(QStringLiteral("full"));
    folder.makeFile(QStringLiteral("full/a"), "1");
    folder.makeFile(QStringLiteral("full/b"), "2");
    folder.makeDir(QStringLiteral("full/c"));
    folder.makeDir(QStringLiteral("empty"));
    folder.makeFile(QStringLiteral("file.txt"), "x");
    auto sftp = openSftp();
    clearLogHistory();

    QString message;
    EXPECT_EQ(failureCode(adapter->deleteEmptyDir(sftp, folder.path() + QStringLiteral("/full")), &message),
              QStringLiteral("dir_not_empty"));
    // The 3 are a, b and the folder c; "." and ".." are not counted, nor is anything looked for
    // inside c.
    EXPECT_EQ(message, QStringLiteral("目录非空，已拒绝删除（共 3 项）。请先清空后再删。"));
    EXPECT_TRUE(QFileInfo::exists(folder.path() + QStringLiteral("/full/a")));

    // The trailing slash here and the double slash in the next delete are tidied away, as the
    // logged paths at the end show.
    await(adapter->deleteEmptyDir(sftp, folder.path() + QStringLiteral("/empty/")));
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/empty")));
    await(adapter->deleteFile(sftp, folder.path() + QStringLiteral("//file.txt")));
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/file.txt")));
    EXPECT_EQ(failureCode(adapter->deleteFile(sftp, folder.path() + QStringLiteral("/file.txt"))),
              QStringLiteral("sftp_no_such_file"));

    // The file was deleted twice but only the first attempt worked, so its "removed" line must
    // appear once.
    EXPECT_EQ(countLogged(QStringLiteral("SFTP removed empty dir ") + folder.path() + QStringLiteral("/empty")), 1);
    EXPECT_EQ(countLogged(QStringLiteral("SFTP removed file ") + folder.path() + QStringLiteral("/file.txt")), 1);
}

TEST_F(SftpFilesTest, AClosedChannelFailsEveryCall) {
    auto sftp = openSftp();
    sftp->close();
    EXPECT_THROW(await(adapter->listDir(sftp, QStringLiteral("/"))), StateError);
    // On a closed channel exists() answers false instead of throwing, so false alone does not
    // prove that a path is absent.
    EXPECT_FALSE(await(adapter->exists(sftp, QStringLiteral("/"))));
}

}  // namespace
}  // namespace virel::test
