/*
 * Checks the asset repository against a real SQLite database: search and order, what an upsert
 * keeps, tags for short and long id lists, what a delete takes along, rollback, and reading away
 * from the event loop. Tests write and read through repo, and use db, the same database, to fill
 * tables in bulk, count rows the repository does not report, or add triggers that fail. Calls are
 * coroutines that await runs to their end, so each step sees the results of the one before. The
 * last test alone leaves a job pending on purpose, to watch the event loop meanwhile.
 */
#include "app/data/database/sqlite_error.h"
#include "app/data/repositories/sqlite_asset_repository.h"
#include "tests/data/repositories/support/repository_test.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>

namespace virel::test {
namespace {

// Fields not set here keep the defaults of Asset, so each test spells out only those it depends
// on.
Asset asset(const QString& id, const QString& name, qint64 sortOrder = 0) {
    Asset a;
    a.id = id;
    a.name = name;
    a.type = AssetType::host;
    a.sortOrder = sortOrder;
    return a;
}

QStringList names(const QList<Asset>& assets) {
    QStringList out;
    for (const Asset& a : assets) out.append(a.name);
    return out;
}

QStringList tagNames(const QList<Tag>& tags) {
    QStringList out;
    for (const Tag& t : tags) out.append(t.name);
    return out;
}

using AssetRepositoryTest = RepositoryTest<SqliteAssetRepository>;

TEST_F(AssetRepositoryTest, SearchMatchesNameHostOrNotesAndSortsBySortOrderThenName) {
    // Sort orders 5, 1, 1 and 0 put "zeta" first and "DB-01" last; "cache" and "web" tie at 1 and
    // are split by name.
    Asset dbHost = asset("1", "DB-01", 5);
    Asset web = asset("2", "web", 1);
    // The name "web" does not contain "db", so a search for it finds this asset only through the
    // notes.
    web.notes = "talks to the db";
    Asset plain = asset("3", "cache", 1);
    plain.host = "10.0.0.9";
    Asset early = asset("4", "zeta", 0);
    for (const Asset& a : {dbHost, web, plain, early}) await(repo->upsertAsset(a));

    struct Row {
        std::optional<QString> query;
        QStringList expected;
    };
    // No query and a blank one both give the whole list. " db " is trimmed and matches without
    // regard to case, "0.0.9" matches inside a host, and "D_-" finds "DB-". The quoted text is
    // searched for literally; pasted into the SQL it would return every row.
    const Row rows[] = {
        {std::nullopt, {"zeta", "cache", "web", "DB-01"}},
        {QStringLiteral("  "), {"zeta", "cache", "web", "DB-01"}},
        {QStringLiteral(" db "), {"web", "DB-01"}},
        {QStringLiteral("0.0.9"), {"cache"}},
        {QStringLiteral("D_-"), {"DB-01"}},  // "_" is a wildcard
        {QStringLiteral("nothing like it"), {}},
        {QStringLiteral("' OR 1=1 --"), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query.value_or("(none)").toStdString());
        EXPECT_EQ(names(await(repo->listAssets(row.query))), row.expected);
    }
}

TEST_F(AssetRepositoryTest, UpsertKeepsTheCreationTimeAndTakesEverythingElse) {
    Asset a = asset("1", "first");
    a.createdAt = Timestamp::parse(u"2024-01-01T00:00:00.000Z");
    a.updatedAt = a.createdAt;
    a.port = 22;
    await(repo->upsertAsset(a));
    Asset b = a;
    b.name = "renamed";
    // An unset port has to overwrite the stored 22; an upsert that skipped unset fields would keep
    // it.
    b.port.reset();
    b.credentialId = "c1";
    b.createdAt = Timestamp::parse(u"2030-01-01T00:00:00.000Z");
    // Six fraction digits: the comparison below fails if storing cuts the time to milliseconds.
    b.updatedAt = Timestamp::parse(u"2024-06-01T12:00:00.123456Z");
    await(repo->upsertAsset(b));

    const auto all = await(repo->listAssets());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].name, QStringLiteral("renamed"));
    EXPECT_EQ(all[0].port, std::nullopt);
    EXPECT_EQ(all[0].credentialId, QStringLiteral("c1"));
    // The 2030 value of the second upsert is ignored, while its update time is taken.
    EXPECT_EQ(all[0].createdAt, a.createdAt);
    EXPECT_EQ(all[0].updatedAt, b.updatedAt);
}

TEST_F(AssetRepositoryTest, TagsOfManyAssetsGiveEveryIdOnceWithItsTagsByName) {
    EXPECT_TRUE(await(repo->tagsForAssets({})).isEmpty());
    await(repo->upsertTag(Tag{"t1", "prod", "#FF0000"}));
    await(repo->upsertTag(Tag{"t2", "db", "#00FF00"}));
    await(repo->setAssetTags("a", {"t1", "t2", "t1", "gone"}));  // a repeat and a tag that does not exist

    const auto map = await(repo->tagsForAssets({"a", "a", "b"}));
    // The repeated id gives one key, and "b", which has no tags, is present with an empty list, so
    // a caller need not tell "no tags" from "not answered".
    EXPECT_EQ(map.keys(), (QStringList{"a", "b"}));
    EXPECT_EQ(tagNames(map.value("a")), (QStringList{"db", "prod"}));
    EXPECT_EQ(map.value("a").first().color, QStringLiteral("#00FF00"));
    EXPECT_TRUE(map.value("b").isEmpty());
    // The repeated t1 is stored once and "gone" is stored although no such tag exists: t1, t2 and
    // gone make three rows. Only reading leaves the last one out.
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM asset_tags WHERE asset_id = 'a'"), 3);
    EXPECT_EQ(tagNames(await(repo->tagsForAsset("a"))), (QStringList{"db", "prod"}));
    EXPECT_TRUE(await(repo->tagsForAsset("nobody")).isEmpty());

    // The given list replaces the old one instead of adding to it.
    await(repo->setAssetTags("a", {"t2"}));
    EXPECT_EQ(tagNames(await(repo->tagsForAsset("a"))), QStringList{"db"});
}

// More ids than one statement may bind (999 in older SQLite builds) still work, in runs.
TEST_F(AssetRepositoryTest, TagsOfMoreAssetsThanOneStatementTakes) {
    await(repo->upsertTag(Tag{"t1", "even", "#111111"}));
    await(repo->upsertTag(Tag{"t2", "all", "#222222"}));
    QStringList ids;
    // One transaction for all 3750 inserts, so there is no commit per row. The job fills ids by
    // reference, which is sound because the await ends before ids is read.
    await(db->runInTransaction([&](DbStatements& s) {
        for (int i = 0; i < 2500; ++i) {
            const QString id = QStringLiteral("a%1").arg(i);
            ids.append(id);
            s.execute("INSERT INTO asset_tags VALUES (?, 't2')", {id});
            if (i % 2 == 0) s.execute("INSERT INTO asset_tags VALUES (?, 't1')", {id});
        }
    }));
    // Keeps the test meaningful if the limit is raised: the list must stay longer than four full
    // statements.
    ASSERT_GT(ids.size(), SqliteAssetRepository::kMaxIdsPerQuery * 4);
    const auto map = await(repo->tagsForAssets(ids));
    ASSERT_EQ(map.size(), 2500);
    // Even numbers carry both tags, odd ones only "all". The three ids looked at lie near the
    // start, further along and at the end of the list.
    EXPECT_EQ(tagNames(map.value("a0")), (QStringList{"all", "even"}));
    EXPECT_EQ(tagNames(map.value("a1999")), QStringList{"all"});
    EXPECT_EQ(tagNames(map.value("a2498")), (QStringList{"all", "even"}));
}

// A long list is answered in one pass over every asset's tags: it must keep to the ids asked for, give each its
// tags by name as a short list does, and leave out links to tags that no longer exist.
TEST_F(AssetRepositoryTest, TagsOfALongListAgreeWithThoseOfEachIdAlone) {
    for (int t = 0; t < 5; ++t) {
        // Names run against ids (t0 is "tag-4", t4 is "tag-0"), so sorting by id would give a
        // visibly different order.
        await(repo->upsertTag(Tag{QStringLiteral("t%1").arg(t), QStringLiteral("tag-%1").arg(4 - t), "#111111"}));
    }
    QStringList asked;
    await(db->runInTransaction([&](DbStatements& s) {
        for (int i = 0; i < 1500; ++i) {
            const QString id = QStringLiteral("a%1").arg(i);
            // Leaves out every third asset: 1000 of 1500 are asked for. The other 500 have tags
            // too and must not turn up in the answer.
            if (i % 3 != 2) asked.append(id);
            for (int t = 0; t < 5; ++t) {
                // Gives one or two tags to each asset. For i = 4 both t = 0 and t = 4 fit, which
                // are "tag-4" and "tag-0"; for i = 1 only t = 3 does.
                if ((i + t) % 4 == 0)
                    s.execute("INSERT INTO asset_tags VALUES (?, ?)", {id, QStringLiteral("t%1").arg(t)});
            }
            if (i % 10 == 0) s.execute("INSERT INTO asset_tags VALUES (?, 'gone')", {id});
        }
    }));
    // Two repeats and an unknown id, which must still get a key with an empty list.
    asked.append({"a0", "nobody", "a1"});
    ASSERT_GT(asked.size(), SqliteAssetRepository::kMaxIdsPerQuery);
    const auto map = await(repo->tagsForAssets(asked));
    QStringList unique = asked;
    unique.removeDuplicates();
    // The map gives its keys in string order, where "a10" comes before "a2", so the expected ids
    // are sorted the same way.
    std::sort(unique.begin(), unique.end());
    ASSERT_EQ(map.keys(), unique);
    int tagged = 0;
    for (const QString& id : unique) {
        const QList<Tag> alone = await(repo->tagsForAsset(id));
        ASSERT_EQ(map.value(id), alone) << id.toStdString();
        tagged += alone.isEmpty() ? 0 : 1;
    }
    // Two empty answers would also agree; this makes sure that the comparison above covered real
    // tags.
    EXPECT_GT(tagged, 500);
    EXPECT_EQ(tagNames(map.value("a4")), (QStringList{"tag-0", "tag-4"}));
}

TEST_F(AssetRepositoryTest, ATagNameTakenByAnotherIdFails) {
    await(repo->upsertTag(Tag{"t1", "prod", "#FF0000"}));
    // The same id may change its name; only a name held by a different id is refused.
    await(repo->upsertTag(Tag{"t1", "production", "#FF00FF"}));
    EXPECT_EQ(await(repo->listTags()), (QList<Tag>{Tag{"t1", "production", "#FF00FF"}}));
    try {
        await(repo->upsertTag(Tag{"t2", "production", "#000000"}));
        FAIL();
    } catch (const SqliteError& e) {
        // The extended result code, which tells a taken name from other broken constraints.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_UNIQUE);
    }
}

TEST_F(AssetRepositoryTest, DeletingAnAssetTakesItsTagsAndLinksAndNothingElse) {
    for (const Asset& a : {asset("a", "host"), asset("b", "db"), asset("c", "other")}) await(repo->upsertAsset(a));
    Asset withCredential = asset("a", "host");
    withCredential.credentialId = "cred";
    await(repo->upsertAsset(withCredential));
    await(repo->upsertLink(AssetLink{"l1", "a", "b", "runs"}));
    // Here "a" is the target, in l1 it is the source: deleting it must remove links at both ends,
    // while l3 does not touch it.
    await(repo->upsertLink(AssetLink{"l2", "c", "a", "related"}));
    await(repo->upsertLink(AssetLink{"l3", "b", "c", "related"}));
    await(repo->setAssetTags("a", {"t1"}));
    await(db->execute("INSERT INTO sessions_meta VALUES ('s', 'a', 'ssh', '2024-01-01T00:00:00.000Z', NULL)"));
    EXPECT_EQ(await(repo->linksForAsset("a")).size(), 2);

    await(repo->deleteAsset("a"));

    EXPECT_EQ(names(await(repo->listAssets())), (QStringList{"db", "other"}));
    EXPECT_EQ(await(repo->listLinks()), (QList<AssetLink>{AssetLink{"l3", "b", "c", "related"}}));
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM asset_tags"), 0);
    // The record of a past session outlives its asset.
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sessions_meta"), 1);
}

// A failure inside a multi-statement operation undoes all of it (a trigger plays the failing statement).
TEST_F(AssetRepositoryTest, AFailingStepUndoesTheWholeOperation) {
    await(repo->upsertAsset(asset("a", "host")));
    await(repo->upsertLink(AssetLink{"l1", "a", "b", "runs"}));
    await(repo->setAssetTags("a", {"t1"}));
    await(db->execute(
        "CREATE TRIGGER refuse_tag BEFORE INSERT ON asset_tags WHEN NEW.tag_id = 'bad' BEGIN SELECT RAISE(ABORT, "
        "'refused'); END;"
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON assets BEGIN SELECT RAISE(ABORT, 'refused'); END;"));

    // RAISE(ABORT) takes back only the statement that fired it. That the old tag t1 survives and
    // t2 is not left behind depends on the operation's own rollback.
    EXPECT_THROW(await(repo->setAssetTags("a", {"t2", "bad"})), SqliteError);
    EXPECT_EQ(await(db->select("SELECT tag_id FROM asset_tags")).first().value("tag_id").toString(),
              QStringLiteral("t1"));
    EXPECT_THROW(await(repo->deleteAsset("a")), SqliteError);
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM asset_tags"), 1);
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM asset_links"), 1);
    // A savepoint left open by a failed call would pull later writes into a transaction that
    // nobody ends.
    EXPECT_EQ(db->savepointDepth(), 0);
}

TEST_F(AssetRepositoryTest, LinksAreUpdatedAndDeletedById) {
    await(repo->upsertLink(AssetLink{"l1", "a", "b", "related"}));
    // The same id moves the link from "b" to "c", so it must no longer be found through "b".
    await(repo->upsertLink(AssetLink{"l1", "a", "c", "runs"}));
    EXPECT_EQ(await(repo->linksForAsset("c")), (QList<AssetLink>{AssetLink{"l1", "a", "c", "runs"}}));
    EXPECT_TRUE(await(repo->linksForAsset("b")).isEmpty());
    await(repo->deleteLink("l1"));
    EXPECT_TRUE(await(repo->listLinks()).isEmpty());
}

// The list is read on the database's thread: the event loop keeps turning while 10,000 assets wait in the
// queue and while they are read, and the rows become assets there too.
TEST_F(AssetRepositoryTest, TheEventLoopKeepsTurningWhileTenThousandAssetsAreRead) {
    await(db->runInTransaction([](DbStatements& s) {
        for (int i = 0; i < 10000; ++i) {
            // Five-digit names make name order equal number order, so "server-00000" is first
            // among equal sort orders.
            Asset a =
                asset(QStringLiteral("asset-%1").arg(i), QStringLiteral("server-%1").arg(i, 5, 10, QLatin1Char('0')));
            a.host = QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256);
            SqliteAssetRepository::upsertAssetIn(s, a);
        }
    }));

    // The database's thread is held until the event loop has turned a number of times; the list waits behind.
    constexpr int kTurnsFirst = 20;
    // Starts with no permits, so the job below blocks the database's thread until the timer
    // releases it.
    QSemaphore release;
    QCoro::Task<QThread*> held = db->run([&release](DbStatements&) {
        release.acquire();
        return QThread::currentThread();
    });
    int turns = 0;
    int turnsWhenListed = -1;
    QTimer ticker;
    // With interval 0 the timer fires about once per turn of the event loop, which makes turns a
    // count of them.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Releases exactly once, at turn 20. If listing blocked this thread, the timer could not
        // fire and the reading would never start.
        if (++turns == kTurnsFirst) release.release();
    });
    ticker.start();
    // A coroutine of its own, to note the turn count at the moment the list arrives. The lambda
    // has a name because its captures live in the closure, which must outlast the suspended
    // coroutine.
    auto listing = [&]() -> QCoro::Task<QList<Asset>> {
        QCoro::Task<QList<Asset>> reading = repo->listAssets();
        QList<Asset> all = co_await reading;
        turnsWhenListed = turns;
        co_return all;
    };
    const QList<Asset> all = await(listing());
    ticker.stop();

    EXPECT_EQ(all.size(), 10000);
    EXPECT_EQ(all.first().name, QStringLiteral("server-00000"));
    EXPECT_GE(turnsWhenListed, kTurnsFirst);
    // Awaiting the held job also ensures that it is done with the semaphore it refers to before
    // that is destroyed.
    EXPECT_NE(await(std::move(held)), QCoreApplication::instance()->thread());
}

}  // namespace
}  // namespace virel::test
