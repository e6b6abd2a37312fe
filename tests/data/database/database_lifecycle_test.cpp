#include "app/core/logging/virel_logger.h"
#include "tests/data/database/support/db_test_support.h"

#include <QSignalSpy>

#include <sqlite3.h>

namespace virel::test {
namespace {

using std::chrono::milliseconds;

class DatabaseLifecycleTest : public DatabaseTest {
  protected:
    QString copyDir() const { return tmp.path() + QStringLiteral("/after-crash"); }

    // What a kill leaves on the disk at this moment: the sealed file and the plain working files. Opening that
    // copy shows what a restart would find.
    std::shared_ptr<VirelDatabase> openCopyAsAfterAKill() {
        QDir(copyDir()).removeRecursively();
        QDir().mkpath(copyDir());
        for (const QString& name : folderEntries(dir())) QFile::copy(dir() + "/" + name, copyDir() + "/" + name);
        return await(VirelDatabase::open(copyDir(), options()));
    }

    static qlonglong folders(VirelDatabase& db) { return scalar(db, "SELECT count(*) FROM folders"); }
    static void addFolder(VirelDatabase& db, const QString& id) {
        await(db.execute("INSERT INTO folders(id, name) VALUES (?, ?)", {id, id}));
    }
};

TEST_F(DatabaseLifecycleTest, DisposeTwiceSealsOnceAndLeavesOnlyThePrivateSealedFile) {
    auto db = open();
    addFolder(*db, "f1");
    await(db->dispose());
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
    EXPECT_EQ(permissions(sealed()), kMode0600);
    const QByteArray once = readFile(sealed());

    await(db->dispose());
    EXPECT_EQ(readFile(sealed()), once);  // a second seal would carry a new nonce
    EXPECT_TRUE(db->isClosed());
    try {
        await(db->select("SELECT 1"));
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Bad state: 本地数据库已关闭"));
    }

    auto again = open();
    EXPECT_EQ(folders(*again), 1);
    await(again->dispose());
}

// At quit the event loop has ended: dispose must have done all of its work when the call returns.
TEST_F(DatabaseLifecycleTest, DisposeHasSealedWhenTheCallReturns) {
    auto db = open();
    addFolder(*db, "f1");
    {
        QCoro::Task<void> disposing = db->dispose();  // not awaited: no event loop runs from here on
        EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
    }
    auto again = open();
    EXPECT_EQ(folders(*again), 1);
    await(again->dispose());
}

TEST_F(DatabaseLifecycleTest, DroppingTheLastHandleStillSeals) {
    auto db = open();
    addFolder(*db, "f1");
    db.reset();
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
    auto again = open();
    EXPECT_EQ(folders(*again), 1);
    await(again->dispose());
}

// The sealed file wins at the next start, so a commit survives a kill only once a seal has followed it.
TEST_F(DatabaseLifecycleTest, ACommitIsSealedSoonWithoutAnyDispose) {
    auto db = await(VirelDatabase::open(dir(), options(milliseconds(100))));
    ASSERT_TRUE(waitUntil([&] { return db->sealScheduler().isUpToDate(); }));  // the new vault itself
    QSignalSpy seals(db.get(), &VirelDatabase::sealed);
    addFolder(*db, "f1");
    EXPECT_FALSE(db->sealScheduler().isUpToDate());
    ASSERT_TRUE(waitUntil([&] { return seals.count() >= 1; }, 30000));
    EXPECT_TRUE(fileExists(working()));  // still open: the working file stays

    auto restarted = openCopyAsAfterAKill();
    EXPECT_EQ(folders(*restarted), 1);
    await(restarted->dispose());
    await(db->dispose());
}

TEST_F(DatabaseLifecycleTest, ABurstOfCommitsCostsAFewSealsAndTheLastOneIsIn) {
    auto db = await(VirelDatabase::open(dir(), options(milliseconds(300))));
    ASSERT_TRUE(waitUntil([&] { return db->sealScheduler().isUpToDate(); }));
    QSignalSpy seals(db.get(), &VirelDatabase::sealed);
    // 200 commits, each its own transaction, one right after the other on the database's thread.
    await(db->run([](DbStatements& s) {
        for (int i = 0; i < 200; ++i) {
            s.execute("INSERT INTO folders(id, name) VALUES (?, ?)",
                      {QStringLiteral("f%1").arg(i), QStringLiteral("f%1").arg(i)});
        }
    }));
    ASSERT_TRUE(waitUntil([&] { return db->sealScheduler().isUpToDate(); }, 30000));
    EXPECT_GE(seals.count(), 1);
    EXPECT_LE(seals.count(), 3);

    auto restarted = openCopyAsAfterAKill();
    EXPECT_EQ(folders(*restarted), 200);
    await(restarted->dispose());
    await(db->dispose());
}

TEST_F(DatabaseLifecycleTest, SealNowPutsEveryCommitInTheSealedFileBeforeItCompletes) {
    auto db = await(VirelDatabase::open(dir(), options(milliseconds(3'600'000))));
    await(db->runInTransaction([&](DbStatements& s) {
        s.execute("INSERT INTO folders(id, name) VALUES ('f1', 'f1')");
        s.execute("INSERT INTO folders(id, name) VALUES ('f2', 'f2')");
    }));
    EXPECT_FALSE(db->sealScheduler().isUpToDate());
    await(db->sealNow());
    EXPECT_TRUE(db->sealScheduler().isUpToDate());

    auto restarted = openCopyAsAfterAKill();
    EXPECT_EQ(folders(*restarted), 2);
    await(restarted->dispose());
    await(db->dispose());
}

TEST_F(DatabaseLifecycleTest, AWorkingFileWithoutSealedFileIsSealedSoonAfterOpening) {
    {
        auto db = open();
        addFolder(*db, "f1");
        await(db->dispose());
    }
    // As if the sealed file had been lost after a crash: only the plain file is left.
    {
        auto db = open();
        await(db->sealNow());
        QFile::copy(working(), tmp.path() + "/plain");
        await(db->dispose());
    }
    QFile::remove(sealed());
    QFile::copy(tmp.path() + "/plain", working());
    auto db = await(VirelDatabase::open(dir(), options(milliseconds(50))));
    ASSERT_TRUE(waitUntil([&] { return fileExists(sealed()); }, 30000));
    await(db->dispose());
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
}

// A dispose that cannot rely on the file (here: a reader keeps the log from being checkpointed) deletes
// nothing, logs, and keeps the newest commits in the sealed file through an image.
TEST_F(DatabaseLifecycleTest, ADisposeThatCannotCheckpointDeletesNothingAndKeepsTheNewestCommits) {
    auto db = await(VirelDatabase::open(dir(), options(milliseconds(3'600'000))));
    addFolder(*db, "f1");
    {
        RawConnection reader(working());
        ASSERT_EQ(reader.openCode(), SQLITE_OK);
        ASSERT_EQ(reader.exec("BEGIN; SELECT count(*) FROM folders;"), SQLITE_OK);
        const QStringList before = folderEntries(dir());
        ASSERT_TRUE(before.contains("virel.db-wal"));
        clearLogHistory();

        await(db->dispose());

        for (const QString& name : before) EXPECT_TRUE(fileExists(dir() + "/" + name)) << name.toStdString();
        bool logged = false;
        for (const LogEntry& e : logHistory()) {
            logged |= e.level == LogLevel::error && e.message.startsWith("Closing the local database failed") &&
                      e.error.contains("checkpoint");
        }
        EXPECT_TRUE(logged);
        reader.exec("COMMIT");
    }

    // The restart restores the sealed file over the kept working files.
    auto again = open();
    EXPECT_EQ(folders(*again), 1);
    await(again->dispose());
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
}

}  // namespace
}  // namespace virel::test
