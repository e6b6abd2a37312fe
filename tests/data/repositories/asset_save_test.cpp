/*
 * Runs saveAsset on a freshly opened database and checks what one AssetSave leaves in the tables.
 * Such a save carries an asset and, as wanted, a credential, a tag name with an id for a new tag,
 * and a link. The tests use the repository to set up rows and read them back, and count rows to
 * show that a failed save leaves nothing, a repeated save adds nothing, and links and tags already
 * stored are reused.
 */
#include "app/data/repositories/asset_save.h"
#include "app/data/repositories/sqlite_asset_repository.h"
#include "tests/data/repositories/support/repository_test.h"

namespace virel::test {
namespace {

// The id doubles as the name, and the remaining fields keep their defaults.
Asset asset(const QString& id, AssetType type = AssetType::host) {
    Asset a;
    a.id = id;
    a.name = id;
    a.type = type;
    return a;
}

AssetLink link(const QString& id, const QString& from, const QString& to, const QString& relation) {
    return AssetLink{id, from, to, relation};
}

// The table name is joined into the SQL as it stands, so pass only fixed names. COUNT gives one
// row even for an empty table, which is why first() needs no check.
qint64 count(VirelDatabase& db, const QString& table) {
    const QList<DbRow> rows = await(db.select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table));
    return rows.first().value(QStringLiteral("n")).toLongLong();
}

using AssetSaveTest = RepositoryTest<SqliteAssetRepository>;

TEST_F(AssetSaveTest, AFailureAnywhereLeavesNothingAndARetryWritesTheSameRowsOnce) {
    await(repo->upsertAsset(asset("target")));
    // The trigger refuses each insert into asset_links while the other tables still accept rows.
    // The link in the save therefore fails it, and the counts below show whether the asset,
    // credential and tag were undone along with it.
    await(
        db->execute(QStringLiteral("CREATE TRIGGER refuse_links BEFORE INSERT ON asset_links "
                                   "BEGIN SELECT RAISE(ABORT, 'links refused'); END")));
    AssetSave save;
    save.asset = asset("web");
    save.asset.credentialId = QStringLiteral("cred-1");
    save.credential = Credential{QStringLiteral("cred-1"),
                                 QStringLiteral("web-cred"),
                                 CredentialKind::password,
                                 QStringLiteral("cipher"),
                                 std::nullopt,
                                 std::nullopt};
    save.tagName = QStringLiteral("prod");
    save.newTagId = QStringLiteral("tag-1");
    save.link = link("link-1", "web", "target", "related");

    EXPECT_ANY_THROW(await(saveAsset(db, save)));
    EXPECT_EQ(count(*db, "assets"), 1) << "only the target";
    EXPECT_EQ(count(*db, "credentials"), 0);
    EXPECT_EQ(count(*db, "tags"), 0);
    EXPECT_EQ(count(*db, "asset_tags"), 0);

    await(db->execute(QStringLiteral("DROP TRIGGER refuse_links")));
    // The same save, with the same ids, runs twice after the trigger is gone. The two assets
    // counted are "target" and "web"; the other tables hold one row each, so the second run added
    // none.
    await(saveAsset(db, save));
    await(saveAsset(db, save));
    EXPECT_EQ(count(*db, "assets"), 2);
    EXPECT_EQ(count(*db, "credentials"), 1);
    EXPECT_EQ(count(*db, "tags"), 1);
    EXPECT_EQ(count(*db, "asset_links"), 1);
}

TEST_F(AssetSaveTest, LinksAreNotDuplicatedInEitherDirectionAndAPanelDropsOnlyItsOwnKinds) {
    for (const char* id : {"panel", "h1", "h2", "db"}) await(repo->upsertAsset(asset(id)));
    // The reverse of the link the save asks for already stands: nothing is added.
    await(repo->upsertLink(link("old", "h1", "panel", "baota_on")));
    await(repo->upsertLink(link("rel", "db", "panel", "related")));
    await(repo->upsertLink(link("other", "panel", "h2", "runs_on")));

    AssetSave keep;
    keep.asset = asset("panel", AssetType::baota);
    keep.link = link("new-1", "panel", "h1", "baota_on");
    await(saveAsset(db, keep));
    EXPECT_EQ(count(*db, "asset_links"), 3);

    AssetSave repoint = keep;
    // Of the three links, "old" (baota_on) and "rel" (related) are dropped although the panel is
    // their target, not their source. "other" (runs_on) stays and "new-2" is added, which leaves
    // two.
    repoint.dropPanelLinks = true;
    repoint.link = link("new-2", "panel", "h2", "baota_on");
    await(saveAsset(db, repoint));
    QStringList ids;
    for (const AssetLink& l : await(repo->linksForAsset(QStringLiteral("panel")))) ids << l.id;
    // Sorted so that the check does not depend on the order in which the links are listed.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"new-2", "other"})) << "baota_on and related links go, others stay";
}

TEST_F(AssetSaveTest, ATagNameAlreadyStoredAttachesThatTagAndKeepsTheOthers) {
    await(repo->upsertAsset(asset("web")));
    await(repo->upsertTag(Tag{"t-old", "old", "#112233"}));
    await(repo->upsertTag(Tag{"t-prod", "prod", "#445566"}));
    await(repo->setAssetTags(QStringLiteral("web"), {QStringLiteral("t-old")}));

    AssetSave save;
    save.asset = asset("web");
    save.tagName = QStringLiteral("prod");
    // A tag named "prod" is already stored as "t-prod", so this id must not appear in any row: the
    // asset gets "t-prod" beside "t-old", and the tag count stays at 2.
    save.newTagId = QStringLiteral("unused");
    await(saveAsset(db, save));
    QStringList tagIds;
    for (const Tag& t : await(repo->tagsForAsset(QStringLiteral("web")))) tagIds << t.id;
    EXPECT_EQ(tagIds, (QStringList{"t-old", "t-prod"}));
    EXPECT_EQ(count(*db, "tags"), 2);
}

}  // namespace
}  // namespace virel::test
