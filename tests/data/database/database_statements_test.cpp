/*
 * Checks how statements and transactions behave on an open vault: value types, parameter rules,
 * error codes, savepoints and locking. Calls on the database object are awaited from the test,
 * while a transaction body gets a DbStatements and runs on the database's thread. Each test starts
 * from one small table, kv, and mostly judges the outcome by the keys left in it.
 */
#include "app/data/database/sqlite_error.h"
#include "tests/data/database/support/db_test_support.h"

#include <QDateTime>

#include <sqlite3.h>

#include <limits>

namespace virel::test {
namespace {

// A type that the database code cannot throw by itself, so catching it proves that the body's own
// exception came through.
struct BodyError : std::exception {
    const char* what() const noexcept override { return "the body's own error"; }
};

class DatabaseStatementsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        db = open();
        // Column v has no declared type, so SQLite stores each value as it was bound and does not
        // convert it.
        await(db->execute("CREATE TABLE kv (k TEXT PRIMARY KEY, v)"));
    }
    void TearDown() override { await(db->dispose()); }

    QStringList keys_() {
        QStringList out;
        // Sorted, so that the tests can compare whole lists whatever the order of insertion.
        for (const auto& row : await(db->select("SELECT k FROM kv ORDER BY k"))) out.append(row.value("k").toString());
        return out;
    }
    void put(const QString& k) { await(db->execute("INSERT INTO kv(k) VALUES (?)", {k})); }
    // The same inside a body on the database's thread.
    static void put(DbStatements& s, const QString& k) { s.execute("INSERT INTO kv(k) VALUES (?)", {k}); }

    std::shared_ptr<VirelDatabase> db;
};

TEST_F(DatabaseStatementsTest, ValuesComeBackWithTheirTypes) {
    // The length is given because the data starts with a zero byte; without it the array would end
    // there and be empty.
    const QByteArray blob("\x00\x01\xff zero", 8);
    const QVariantList values = {QVariant(),
                                 QVariant(7),
                                 QVariant(std::numeric_limits<qlonglong>::max()),
                                 QVariant(2.5),
                                 QVariant(QStringLiteral("密码 ✓ 🙂 'quoted' \"x\"")),
                                 QVariant(blob),
                                 QVariant(true)};
    // The index serves as the key and sorts as text, which matches the numeric order only up to
    // ten values: "10" would come before "2".
    for (int i = 0; i < values.size(); ++i)
        await(db->execute("INSERT INTO kv VALUES (?, ?)", {QString::number(i), values[i]}));
    const auto rows = await(db->select("SELECT k, v FROM kv ORDER BY k"));
    ASSERT_EQ(rows.size(), values.size());
    EXPECT_FALSE(rows[0].value("v").isValid());
    // SQLite has one integer type, so the int that went in comes back as a 64-bit value.
    EXPECT_EQ(rows[1].value("v").metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(rows[1].value("v").toLongLong(), 7);
    EXPECT_EQ(rows[2].value("v").toLongLong(), std::numeric_limits<qlonglong>::max());
    EXPECT_EQ(rows[3].value("v").metaType(), QMetaType::fromType<double>());
    EXPECT_EQ(rows[3].value("v").toDouble(), 2.5);
    EXPECT_EQ(rows[4].value("v").metaType(), QMetaType::fromType<QString>());
    EXPECT_EQ(rows[4].value("v").toString(), values[4].toString());
    EXPECT_EQ(rows[5].value("v").metaType(), QMetaType::fromType<QByteArray>());
    EXPECT_EQ(rows[5].value("v").toByteArray(), blob);
    // SQLite has no boolean type either: true is stored as the integer 1.
    EXPECT_EQ(rows[6].value("v").toLongLong(), 1);
}

TEST_F(DatabaseStatementsTest, ParametersFillExactlyOneStatementAndNeverText) {
    // A value is data, whatever it contains.
    put(QStringLiteral("x'); DROP TABLE kv; --"));
    EXPECT_EQ(keys_(), QStringList{QStringLiteral("x'); DROP TABLE kv; --")});

    // The text is refused before its first statement runs, as the check of the keys below finds no
    // 'y'.
    EXPECT_THROW(await(db->execute("INSERT INTO kv(k) VALUES (?); DROP TABLE kv", {QStringLiteral("y")})),
                 ArgumentError);
    EXPECT_THROW(await(db->select("SELECT * FROM kv; DROP TABLE kv")), ArgumentError);
    EXPECT_THROW(await(db->execute("INSERT INTO kv(k) VALUES (?)", {QStringLiteral("a"), QStringLiteral("b")})),
                 ArgumentError);
    // SQLite itself would treat an unfilled parameter as NULL and insert the row; here the count
    // must match.
    EXPECT_THROW(await(db->execute("INSERT INTO kv(k) VALUES (?)")), ArgumentError);
    EXPECT_THROW(
        await(db->execute("INSERT INTO kv VALUES (?, ?)", {QStringLiteral("d"), QDateTime::currentDateTimeUtc()})),
        ArgumentError);
    // None of the five refused calls added a row or dropped the table.
    EXPECT_EQ(keys_(), QStringList{QStringLiteral("x'); DROP TABLE kv; --")});

    // Without parameters, a script runs whole.
    await(db->execute("INSERT INTO kv(k) VALUES ('s1'); -- a comment\n INSERT INTO kv(k) VALUES ('s2');  "));
    EXPECT_EQ(keys_().size(), 3);
}

TEST_F(DatabaseStatementsTest, SqliteErrorsReachTheCallerUnchanged) {
    put("a");
    try {
        put("a");
        FAIL();
    } catch (const SqliteError& e) {
        // The extended code: 1555 is 6 * 256 + 19, where 19 is the plain SQLITE_CONSTRAINT.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_EQ(e.text(), QStringLiteral("SqliteException(1555): UNIQUE constraint failed: kv.k"));
    }
    EXPECT_THROW(await(db->select("SELEC 1")), SqliteError);
}

// The outermost level is a real transaction at depth 1, so savepoint numbers lag the depth by one:
// virel_sp_1 opens at depth 2 and virel_sp_2 at depth 3. The innermost error is caught in the
// middle body, so the two outer levels still commit; uncaught, it would undo them too.
TEST_F(DatabaseStatementsTest, NestedTransactionsUseNumberedSavepointsAndUndoOnlyTheFailedLevel) {
    std::vector<int> depths;
    await(db->runInTransaction([&](DbStatements& s) {
        depths.push_back(s.savepointDepth());
        put(s, "outer");
        s.runInTransaction([&](DbStatements& s) {
            depths.push_back(s.savepointDepth());
            // Rolling back to a savepoint of that name succeeds only if it is open.
            s.execute("ROLLBACK TO SAVEPOINT virel_sp_1");
            put(s, "middle");
            try {
                s.runInTransaction([&](DbStatements& s) {
                    depths.push_back(s.savepointDepth());
                    s.execute("ROLLBACK TO SAVEPOINT virel_sp_2");
                    put(s, "inner");
                    throw BodyError();
                });
            } catch (const BodyError&) {
            }
            EXPECT_EQ(s.savepointDepth(), 2);
            // Rolling back to a savepoint leaves it open in SQLite, so this error shows that the
            // failed level was also released.
            EXPECT_THROW(s.execute("ROLLBACK TO SAVEPOINT virel_sp_2"), SqliteError);
        });
    }));
    EXPECT_EQ(depths, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(db->savepointDepth(), 0);
    EXPECT_EQ(keys_(), (QStringList{QStringLiteral("middle"), QStringLiteral("outer")}));
}

TEST_F(DatabaseStatementsTest, AFailingOutermostBodyLeavesNoChangeAndRethrowsItsOwnError) {
    put("before");
    EXPECT_THROW(await(db->runInTransaction([&](DbStatements& s) {
                     put(s, "lost");
                     // This inner level succeeds, but releasing a savepoint commits nothing by
                     // itself, so the outer rollback takes its row as well.
                     s.runInTransaction([&](DbStatements& s) { put(s, "lost too"); });
                     throw BodyError();
                 })),
                 BodyError);
    EXPECT_EQ(db->savepointDepth(), 0);
    EXPECT_EQ(keys_(), QStringList{QStringLiteral("before")});

    // A value comes back through.
    EXPECT_EQ(await(db->runInTransaction([&](DbStatements& s) {
                  put(s, "kept");
                  return 42;
              })),
              42);
    EXPECT_EQ(keys_().size(), 2);
}

TEST_F(DatabaseStatementsTest, TheOutermostTransactionTakesTheWriteLockAtOnce) {
    RawConnection other(working());
    // The body has written nothing, so the lock that blocks the other connection was taken by
    // BEGIN and not by a first write.
    await(db->runInTransaction([&](DbStatements&) { EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_BUSY); }));
    // Succeeds because the transaction above has ended, and leaves the other connection holding
    // the write lock for the second half.
    EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    // Now the other side holds it: BEGIN fails, the body never runs and the depth stays.
    bool ran = false;
    try {
        await(db->runInTransaction([&](DbStatements&) { ran = true; }));
        FAIL();
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_BUSY);
    }
    EXPECT_FALSE(ran);
    // A failed BEGIN must not count as a level, or the next outermost transaction would be taken
    // for a nested one.
    EXPECT_EQ(db->savepointDepth(), 0);
    other.exec("ROLLBACK");
}

}  // namespace
}  // namespace virel::test
