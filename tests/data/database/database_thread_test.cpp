// The connection lives on a thread of its own: no statement runs on the UI thread, calls run in the order they
// are made, and the close at quit waits for everything queued before it.
#include "app/data/database/sqlite_connection.h"
#include "app/data/database/sqlite_error.h"
#include "tests/data/database/support/db_test_support.h"

#include <QSemaphore>
#include <QThread>

#include <chrono>
#include <functional>
#include <thread>

namespace virel::test {
namespace {

QThread* uiThread() { return QCoreApplication::instance()->thread(); }

class DatabaseThreadTest : public DatabaseTest {
  protected:
    void SetUp() override { db = open(); }
    void TearDown() override { await(db->dispose()); }

    QStringList folderIds() {
        QStringList ids;
        for (const auto& row : await(db->select("SELECT id FROM folders ORDER BY id")))
            ids << row.value("id").toString();
        return ids;
    }
    QCoro::Task<void> addFolder(const QString& id) {
        return db->execute("INSERT INTO folders(id, name) VALUES (?, ?)", {id, id});
    }
    // Holds the database's thread until the semaphore is released; the calls made meanwhile wait in its queue.
    QCoro::Task<void> holdTheWorker(QSemaphore& release) {
        return db->run([&release](DbStatements&) { release.acquire(); });
    }

    std::shared_ptr<VirelDatabase> db;
};

TEST_F(DatabaseThreadTest, StatementsAndTransactionBodiesRunOnTheDatabasesOwnThread) {
    struct Seen {
        QThread* body;
        QThread* nested;
    };
    const Seen seen = await(db->runInTransaction([](DbStatements& s) {
        s.execute("INSERT INTO folders(id, name) VALUES ('f', 'f')");
        QThread* nested = s.runInTransaction([](DbStatements&) { return QThread::currentThread(); });
        return Seen{QThread::currentThread(), nested};
    }));
    QThread* plain = await(db->run([](DbStatements&) { return QThread::currentThread(); }));
    EXPECT_NE(seen.body, uiThread());
    EXPECT_EQ(seen.nested, seen.body);
    EXPECT_EQ(plain, seen.body);  // one connection, one thread
    EXPECT_EQ(folderIds(), QStringList{"f"});
}

// The check behind the rule: the same connection type, used on the UI thread, refuses every statement.
TEST_F(DatabaseThreadTest, AConnectionUsedOnTheUiThreadRefusesItsStatements) {
    std::unique_ptr<SqliteConnection> onUi = SqliteConnection::open(working());
    const QString refusal = QStringLiteral("Bad state: SQLite statement on the UI thread");
    struct Row {
        const char* name;
        std::function<void()> call;
    };
    const Row rows[] = {
        {"select", [&] { onUi->select("SELECT 1"); }},
        {"execute", [&] { onUi->execute("INSERT INTO folders(id, name) VALUES ('x', 'x')"); }},
        {"transaction", [&] { onUi->runInTransaction([] {}); }},
        {"checkpoint",
         [&] {
             QString problem;
             onUi->checkpoint(problem);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            ADD_FAILURE() << "ran on the UI thread";
        } catch (const StateError& e) {
            EXPECT_EQ(e.text(), refusal);
        }
    }
    EXPECT_TRUE(folderIds().isEmpty());
}

TEST_F(DatabaseThreadTest, CallsRunInTheOrderTheyAreMadeEvenUnawaited) {
    QCoro::Task<void> a = addFolder("a");
    QCoro::Task<void> clash = addFolder("a");  // fails on the primary key
    QCoro::Task<void> b = addFolder("b");
    QCoro::Task<QList<DbRow>> read = db->select("SELECT id FROM folders ORDER BY id");
    QCoro::Task<void> c = addFolder("c");
    EXPECT_EQ(await(std::move(read)).size(), 2);  // a and b, not yet c
    EXPECT_THROW(await(std::move(clash)), SqliteError);
    await(std::move(c));
    EXPECT_EQ(folderIds(), (QStringList{"a", "b", "c"}));
}

// At quit no event loop is left: dispose blocks until the calls queued before it have run, then closes.
TEST_F(DatabaseThreadTest, DisposeRunsTheQueuedCallsBeforeItCloses) {
    // The worker is held until dispose has started, so the inserts are certainly still queued by then.
    VirelDatabase* raw = db.get();
    QCoro::Task<void> held = db->run([raw](DbStatements&) {
        while (!raw->isClosed()) std::this_thread::yield();
    });
    QCoro::Task<void> first = addFolder("queued-1");
    QCoro::Task<void> second = db->runInTransaction([](DbStatements& s) {
        s.execute("INSERT INTO folders(id, name) VALUES ('queued-2', 'x')");
        s.execute("INSERT INTO folders(id, name) VALUES ('queued-3', 'x')");
    });
    QCoro::Task<void> disposing = db->dispose();
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
    EXPECT_THROW(await(addFolder("too late")), StateError);

    auto again = open();
    EXPECT_EQ(await(again->select("SELECT id FROM folders ORDER BY id")).size(), 3);
    await(again->dispose());
}

// The lock's seal covers every call made before it, also one still waiting in the queue.
TEST_F(DatabaseThreadTest, SealNowIncludesACommitStillQueued) {
    await(db->dispose());
    db = await(VirelDatabase::open(dir(), options(std::chrono::milliseconds(3'600'000))));
    await(db->sealNow());  // the new vault itself
    ASSERT_TRUE(db->sealScheduler().isUpToDate());

    QSemaphore release;
    QCoro::Task<void> held = holdTheWorker(release);
    QCoro::Task<void> insert = addFolder("queued");
    QCoro::Task<void> sealing = db->sealNow();
    release.release();
    await(std::move(sealing));
    EXPECT_TRUE(db->sealScheduler().isUpToDate());

    // What a kill would leave now: the sealed file wins at the restart.
    const QString copy = tmp.path() + QStringLiteral("/after-kill");
    QDir().mkpath(copy);
    QFile::copy(sealed(), copy + QStringLiteral("/virel.db.sealed"));
    auto restarted = await(VirelDatabase::open(copy, options()));
    EXPECT_EQ(scalar(*restarted, "SELECT count(*) FROM folders WHERE id = 'queued'"), 1);
    await(restarted->dispose());
}

}  // namespace
}  // namespace virel::test
