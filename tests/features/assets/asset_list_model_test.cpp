/*
 * Holds the in-memory asset list to the behaviour of the SQLite repository, then checks what it
 * derives from links, tags and categories. For searches, assets are stored through the repository
 * and loaded once as a source. Each query then runs both through filterAssetList and through
 * listAssets, and the two id lists must be equal, order included. The link and group tests skip
 * the database: they build a source directly, filter it and compare ids with expected tables.
 * Filter results hold row indexes into the source's asset list, so the helpers need the source
 * that produced the result.
 */
#include "app/features/assets/asset_list_model.h"

#include "app/data/repositories/sqlite_asset_repository.h"
#include "tests/data/database/support/db_test_support.h"
#include "tests/support/coro.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// A host of nullopt and a host of "" are different inputs, and the search tests use both.
Asset makeAsset(const QString& id, const QString& name, AssetType type = AssetType::host, qint64 sortOrder = 0,
                std::optional<QString> host = std::nullopt, const QString& notes = {}) {
    Asset a;
    a.id = id;
    a.name = name;
    a.type = type;
    a.sortOrder = sortOrder;
    a.host = std::move(host);
    a.notes = notes;
    return a;
}

// The order of from and to matters: when both ends are panels, the link metadata treats the
// from-end as the panel.
AssetLink link(const QString& id, const QString& from, const QString& to, const QString& relation) {
    AssetLink l;
    l.id = id;
    l.fromAssetId = from;
    l.toAssetId = to;
    l.relation = relation;
    return l;
}

QStringList ids(const QList<Asset>& assets) {
    QStringList out;
    for (const Asset& a : assets) out.append(a.id);
    return out;
}

// Maps the result's rows back to ids without sorting, so a comparison on the returned list also
// checks the order of the matches.
QStringList searchIds(const AssetListSource& source, const QString& query) {
    AssetListFilter filter;
    filter.query = query;
    QStringList out;
    // The loop reads searchResult straight from the temporary result, whose life is extended
    // because a member is bound. Going through a function that returns a reference would not give
    // that before C++23.
    for (int row : filterAssetList(source, filter).searchResult) out.append(source.assets[row].id);
    return out;
}

// The same database answers both: the repository's statement and the model over what the repository loaded.
class AssetSearchRuleTest : public DatabaseTest {
  protected:
    void SetUp() override {
        db = open();
        repo = std::make_shared<SqliteAssetRepository>(db);
    }
    // The repository shares the database, so its reference is dropped first. Waiting on dispose
    // keeps the shutdown from running on into the next test.
    void TearDown() override {
        repo.reset();
        await(db->dispose());
    }
    void store(const QList<Asset>& assets) {
        for (const Asset& a : assets) await(repo->upsertAsset(a));
    }
    std::shared_ptr<const AssetListSource> load() { return await(loadAssetListSource(repo)); }
    // Both sides read the same stored rows, so no expected ids are written down. EXPECT lets the
    // remaining queries run after a mismatch, and the trace names the query that failed.
    void expectSameAsRepository(const AssetListSource& source, const QString& query) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(searchIds(source, query), ids(await(repo->listAssets(query))));
    }

    std::shared_ptr<VirelDatabase> db;
    std::shared_ptr<SqliteAssetRepository> repo;
};

// The rows are chosen in near pairs. SQLite's built-in LIKE folds case for ASCII only, so Zed and
// zed fall together while É and é stay apart. Its underscore matches one code point, so a_c should
// reach abc, a_c and also the row with the emoji between a and c, which a matcher stepping by
// UTF-16 unit would miss. Rows 8 and 9 tie on both sort order and name, and row 11 carries a
// U+0000 inside its notes.
TEST_F(AssetSearchRuleTest, GivesTheRepositoryRowsInItsOrder) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // outside the BMP: two UTF-16 units
    store({
        makeAsset("1", "web-01", AssetType::host, 2, "10.0.0.5", "main site"),
        makeAsset("2", "WEB-PROD", AssetType::host, 1, "10.0.1.7", QStringLiteral("机房 A 二层")),
        makeAsset("3", "abc", AssetType::mysql, 0),
        makeAsset("4", "a_c", AssetType::redis, 0),
        makeAsset("5", QStringLiteral("É-cache"), AssetType::redis, 3),
        makeAsset("6", QStringLiteral("é-cache"), AssetType::redis, 3),
        makeAsset("7", QStringLiteral("a") + emoji + QStringLiteral("c"), AssetType::note, 0),
        makeAsset("8", "dup", AssetType::note, 5, std::nullopt, "first"),
        makeAsset("9", "dup", AssetType::note, 5, std::nullopt, "second"),
        makeAsset("10", "", AssetType::note, -1, "", ""),
        makeAsset("11", "notes-only", AssetType::note, 4, std::nullopt, QStringLiteral("before") + QChar(0) + "after"),
        makeAsset("12", "Zed", AssetType::baota, -2, "https://PANEL.example:8888"),
        makeAsset("13", "zed", AssetType::baota, -2),
        makeAsset("14", "bmp-high", AssetType::note, 6, QString(QChar(0xFF01))),
        makeAsset("15", "astral", AssetType::note, 6, emoji),
    });
    const auto source = load();
    // A row lost while storing would be missing from both sides, and the comparisons below would
    // still agree. Checking the count first rules that out.
    ASSERT_EQ(source->assets.size(), 15);
    // Besides plain words, the list covers blank and padded queries, bare wildcards, and a lone
    // surrogate, which has no valid UTF-8 form. For the queries with U+0000, take "01" followed by
    // it: the pattern becomes %01, which web-01 satisfies because it ends that way. "web" cut the
    // same way becomes %web, and web-01 does not match.
    const QStringList queries = {
        "",
        "   ",
        "WEB",
        "web",
        "10.0.",
        "%",
        "_",
        "a_c",
        QStringLiteral("机房"),
        QStringLiteral("É"),
        "é",
        emoji + "_",
        "_" + emoji,
        "a_c%",
        "%%",
        "d_p",
        "dup ",
        " first",
        "after",
        "before",
        "PANEL",
        "zed",
        QString(QChar(0xD800)),
        QString(QChar(0xD800)) + "x",
        QStringLiteral("\u3000web\u3000"),
        "___",
        "a%c",
        "0.%.5",
        "-",
        "z_d",
        QString(QChar(0xFF01)),
        // SQLite reads a pattern up to a U+0000 and drops the "%" after it: what precedes must end the text.
        QStringLiteral("web") + QChar(0) + QStringLiteral("x"),
        QStringLiteral("01") + QChar(0),
        QStringLiteral("cache") + QChar(0),
        QStringLiteral("e%") + QChar(0),
        QStringLiteral("e_") + QChar(0) + QStringLiteral("tail"),
        QChar(0) + QStringLiteral("web"),
        QStringLiteral("before") + QChar(0) + QStringLiteral("after"),
        QStringLiteral("first") + QChar(0),
        QStringLiteral("c%e") + QChar(0),
    };
    for (const QString& query : queries) expectSameAsRepository(*source, query);
}

TEST_F(AssetSearchRuleTest, AgreesWithTheRepositoryOnRandomTextsAndQueries) {
    // A small alphabet that holds every case the rule distinguishes: ASCII letters in both cases, the two
    // wildcards, a non-ASCII letter in both cases, an astral character, CJK and blanks.
    const QStringList alphabet = {"a",
                                  "A",
                                  "b",
                                  "_",
                                  "%",
                                  QStringLiteral("é"),
                                  QStringLiteral("É"),
                                  QString::fromUtf8("\xF0\x9F\x98\x80"),
                                  QStringLiteral("机"),
                                  " ",
                                  "-"};
    // The fixed seed yields the same number sequence on each run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    // bounded excludes its upper limit, hence the + 1: lengths run from 0 to maxLength, empty text
    // included. Length counts alphabet entries, so text(6) made only of the emoji is 12 UTF-16
    // units long.
    auto text = [&](int maxLength) {
        QString out;
        const int n = static_cast<int>(random.bounded(maxLength + 1));
        for (int i = 0; i < n; ++i) out += alphabet[static_cast<int>(random.bounded(alphabet.size()))];
        return out;
    };
    QList<Asset> assets;
    for (int i = 0; i < 120; ++i) {
        std::optional<QString> host;
        // About a third of the assets keep a null host. The others get generated text, which can
        // itself be empty.
        if (random.bounded(3) != 0) host = text(6);
        // Sort orders are only 0, 1 or 2 across 120 assets, so at least 40 share one value and the
        // later ordering keys get exercised too.
        assets.append(makeAsset(QString::number(i), text(6), AssetType::host, random.bounded(3), host, text(8)));
    }
    store(assets);
    const auto source = load();
    for (int i = 0; i < 300; ++i) expectSameAsRepository(*source, text(4));
}

// Sources made in memory, for the metadata and grouping rules.
std::shared_ptr<const AssetListSource> sourceOf(QList<Asset> assets, QList<AssetLink> links,
                                                QMap<QString, QList<Tag>> tagsByAsset = {}, QList<Tag> tags = {}) {
    // make takes the links last, while this helper takes them second so that tests without tags
    // can leave the rest out.
    return AssetListSource::make(std::move(assets), std::move(tags), tagsByAsset, std::move(links));
}

// Holds ids, not display names. An empty host means the card names no linked host.
struct CardNames {
    QStringList panels;
    QString host;
};

CardNames cardOf(const AssetListSource& source, const AssetListResult& result, const QString& id) {
    CardNames out;
    // value() returns a default index for an unknown id instead of failing, so callers must pass
    // an id the source contains.
    const AssetCardData card = assetCardData(source, result, source.indexOfId.value(id));
    for (const Asset& p : card.linkedPanels) out.panels.append(p.id);
    if (card.linkedHost) out.host = card.linkedHost->id;
    return out;
}

// Links are applied in list order. l2 first sets p2's other end to p3, then l5 replaces it with
// host, so moving l5 before l2 would change the expected value.
TEST(AssetListMetaTest, LinksNameTheirPanelAndOtherEnd) {
    const auto source = sourceOf(
        {
            makeAsset("host", "web-01", AssetType::host, 0, "10.0.0.5"),
            makeAsset("p1", "panel-a", AssetType::baota),
            makeAsset("p2", "panel-b", AssetType::baota),
            makeAsset("p3", "panel-c", AssetType::baota),
            makeAsset("pg", "orders", AssetType::postgres),
            makeAsset("hidden", "cache-host", AssetType::host, 0, "10.9.9.9"),
            makeAsset("p4", "panel-of-hidden", AssetType::baota),
        },
        {
            link("l1", "host", "p1", "baota_on"),    // the panel at the to-end
            link("l2", "p2", "p3", "baota_on"),      // two panels: the from-end is the panel end
            link("l3", "p3", "pg", "related"),       // a related database counts like a panel link
            link("l4", "p1", "p1", "baota_on"),      // a self-link is skipped
            link("l5", "p2", "host", "baota_on"),    // p2 again: a later link overwrites its other end
            link("l6", "host", "pg", "related"),     // no panel end
            link("l7", "p1", "pg", "depends"),       // another relation
            link("l8", "p4", "hidden", "baota_on"),  // the search below excludes the host
        });

    AssetListFilter all;
    const AssetListResult everything = filterAssetList(*source, all);
    EXPECT_EQ(everything.meta.linkedByPanel.value("p1"), "host");
    EXPECT_EQ(everything.meta.linkedByPanel.value("p2"), "host");
    EXPECT_EQ(everything.meta.linkedByPanel.value("p3"), "pg");
    EXPECT_EQ(everything.meta.panelsByAsset.value("host"), QStringList({"p1", "p2"}));
    // Only the panel's own entry is overwritten. p3 still lists p2 from l2, although p2 now points
    // at host.
    EXPECT_EQ(everything.meta.panelsByAsset.value("p3"), QStringList({"p2"}));
    // p1 would appear here as well if the "depends" relation of l7 counted.
    EXPECT_EQ(everything.meta.panelsByAsset.value("pg"), QStringList({"p3"}));
    EXPECT_FALSE(everything.meta.panelsByAsset.contains("p1")) << "self-link";

    struct Row {
        QString query;
        QString id;
        QStringList panels;
        QString host;
    };
    // The host column may hold any other end, as with p3 and the database pg. Searching "panel"
    // matches the four panels by name but neither pg nor the hosts, so p3 loses pg yet keeps p2,
    // which is still listed.
    const Row rows[] = {
        {"", "host", {"p1", "p2"}, ""},
        {"", "p1", {}, "host"},
        {"", "p2", {}, "host"},
        {"", "p3", {"p2"}, "pg"},
        {"", "pg", {"p3"}, ""},
        {"", "p4", {}, "hidden"},
        {"panel", "p4", {}, ""},  // the host the search
                                  // excludes is not named
        {"panel", "p3", {"p2"}, ""},
        {"web", "host", {}, ""},  // nor are the panels
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((row.query + " / " + row.id).toStdString());
        AssetListFilter filter;
        filter.query = row.query;
        const AssetListResult result = filterAssetList(*source, filter);
        const CardNames card = cardOf(*source, result, row.id);
        EXPECT_EQ(card.panels, row.panels);
        // A card without a linked host leaves a null QString, which Qt compares equal to the "" in
        // the table.
        EXPECT_EQ(card.host, row.host);
    }
}

// Keeps both the order of the groups and the order of rows within each, so the comparison is
// sensitive to either.
QList<QPair<AssetType, QStringList>> groupsOf(const AssetListSource& source, const AssetListResult& result) {
    QList<QPair<AssetType, QStringList>> out;
    for (const AssetGroup& group : result.groups) {
        QStringList names;
        for (int row : group.rows) names.append(source.assets[row].id);
        out.append({group.type, names});
    }
    return out;
}

// Assets are given in ascending sort order, nearly the reverse of the group order, so groups that
// followed the rows would fail. Inside the host group the repository order holds: host2 with 0
// precedes host1 with 1.
TEST(AssetListGroupsTest, FixedGroupOrderCategoriesAndTagsAnyOf) {
    const Tag prod{"t1", "prod", "#3DFFC8"};
    const Tag db{"t2", "db", "#3DFFC8"};
    const Tag spare{"t3", "spare", "#3DFFC8"};
    // Repository order (sort order, then name) puts the note first and the host last.
    const auto source = sourceOf(
        {
            makeAsset("note", "a-note", AssetType::note, -5),
            makeAsset("redis", "cache", AssetType::redis, -4),
            makeAsset("pg", "orders", AssetType::postgres, -3),
            makeAsset("my", "shop", AssetType::mysql, -2),
            makeAsset("panel", "panel", AssetType::baota, -1),
            makeAsset("host2", "b-host", AssetType::host, 0),
            makeAsset("host1", "c-host", AssetType::host, 1),
        },
        {}, {{"host1", {prod}}, {"pg", {db, prod}}, {"redis", {db}}}, {db, prod, spare});

    using G = QList<QPair<AssetType, QStringList>>;
    struct Row {
        const char* what;
        AssetCategoryFilter category;
        std::optional<AssetType> dbType;
        QSet<QString> tags;
        AssetListResult::Body body;
        G groups;
    };
    // Selecting t1 and t2 keeps host1 through t1, redis through t2 and pg through both; requiring
    // every tag would leave only pg. An empty list has two forms: tags that remove everything give
    // noMatch, while a category and database type that no asset satisfies together give guide. The
    // last row shows that dbType still applies under the host category, since two hosts exist.
    const Row rows[] = {
        {"all",
         AssetCategoryFilter::all,
         std::nullopt,
         {},
         AssetListResult::Body::list,
         {{AssetType::host, {"host2", "host1"}},
          {AssetType::baota, {"panel"}},
          {AssetType::mysql, {"my"}},
          {AssetType::postgres, {"pg"}},
          {AssetType::redis, {"redis"}},
          {AssetType::note, {"note"}}}},
        {"databases",
         AssetCategoryFilter::database,
         std::nullopt,
         {},
         AssetListResult::Body::list,
         {{AssetType::mysql, {"my"}}, {AssetType::postgres, {"pg"}}, {AssetType::redis, {"redis"}}}},
        {"redis only",
         AssetCategoryFilter::database,
         AssetType::redis,
         {},
         AssetListResult::Body::list,
         {{AssetType::redis, {"redis"}}}},
        {"any of two tags",
         AssetCategoryFilter::all,
         std::nullopt,
         {"t1", "t2"},
         AssetListResult::Body::list,
         {{AssetType::host, {"host1"}}, {AssetType::postgres, {"pg"}}, {AssetType::redis, {"redis"}}}},
        {"a tag nobody listed carries",
         AssetCategoryFilter::all,
         std::nullopt,
         {"t3"},
         AssetListResult::Body::noMatch,
         {}},
        {"a category with none", AssetCategoryFilter::host, AssetType::redis, {}, AssetListResult::Body::guide, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AssetListFilter filter;
        filter.category = row.category;
        filter.dbType = row.dbType;
        filter.selectedTagIds = row.tags;
        const AssetListResult result = filterAssetList(*source, filter);
        EXPECT_EQ(result.body, row.body);
        EXPECT_EQ(groupsOf(*source, result), row.groups);
    }
}

// With no assets and a default filter the body is guide, not the noMatch that an unmatched tag
// produces.
TEST(AssetListGroupsTest, AnEmptySourceShowsTheGuide) {
    const auto source = sourceOf({}, {});
    EXPECT_EQ(filterAssetList(*source, AssetListFilter{}).body, AssetListResult::Body::guide);
}

}  // namespace
}  // namespace virel::test
