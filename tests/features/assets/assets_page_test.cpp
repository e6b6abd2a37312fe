#include "tests/features/assets/assets_screen_support.h"

#include "app/features/assets/asset_editor_dialog.h"
#include "app/features/assets/asset_editor_form.h"
#include "virel_design/src/controls/virel_dialog_actions.h"

#include "virel_design/src/controls/empty_guide.h"
#include "virel_design/src/controls/section_header.h"

#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace virel::test {
namespace {

// The listed ids in group order, as the repository orders them within a group.
QStringList groupedRepositoryOrder(const QList<Asset>& assets) {
    QStringList out;
    for (AssetType type : kAssetGroupOrder) {
        for (const Asset& a : assets) {
            if (a.type == type) out.append(a.id);
        }
    }
    return out;
}

using AssetsPageTest = AssetsScreenTest;

TEST_F(AssetsPageTest, GroupsComeInTheirFixedOrderWithCounts) {
    storeFixture();
    openPage();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(page->body(), AssetsPage::Body::list);
    // Sort orders put the databases and the note before the host and the panel; the groups do not follow them.
    EXPECT_EQ(groupSummary(),
              QStringList({"主机 / SSH 1", "宝塔面板 1", "MySQL 1", "PostgreSQL 1", "Redis 1", "备注 1"}));
    QList<design::SectionHeader*> headers = page->listView()->headersInView();
    std::sort(headers.begin(), headers.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    ASSERT_FALSE(headers.isEmpty());
    EXPECT_EQ(headers.first()->count(), 1);
    EXPECT_EQ(page->listView()->cardFor("host")->linkedPanelsText(), QStringLiteral("关联宝塔：panel-web"));
    EXPECT_EQ(page->listView()->cardFor("panel")->linkedHostText(), QStringLiteral("关联主机：web-01"));
}

TEST_F(AssetsPageTest, CategoryAndDatabaseTypeChips) {
    storeFixture();
    openPage();
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(page->databaseChipsShown());
    auto categories = page->categoryChips();
    QStringList labels;
    for (auto* c : categories) labels.append(c->text());
    EXPECT_EQ(labels, QStringList({"全部", "主机", "数据库", "宝塔", "备注"}));
    EXPECT_TRUE(chip(categories, "全部")->isSelected());

    click(chip(categories, "数据库"));
    EXPECT_TRUE(page->databaseChipsShown());
    EXPECT_TRUE(chip(page->databaseChips(), "全部库")->isSelected());
    EXPECT_EQ(groupSummary(), QStringList({"MySQL 1", "PostgreSQL 1", "Redis 1"}));

    click(chip(page->databaseChips(), "Redis"));
    EXPECT_EQ(groupSummary(), QStringList({"Redis 1"}));
    EXPECT_FALSE(chip(page->databaseChips(), "全部库")->isSelected());

    // Tapping the category already chosen keeps the database type.
    click(chip(categories, "数据库"));
    EXPECT_TRUE(chip(page->databaseChips(), "Redis")->isSelected());
    EXPECT_EQ(groupSummary(), QStringList({"Redis 1"}));

    // Another category clears it: back under "数据库" every database shows again.
    click(chip(categories, "主机"));
    EXPECT_FALSE(page->databaseChipsShown());
    EXPECT_EQ(container->read(assetDbSubFilterProvider), std::nullopt);
    EXPECT_EQ(groupSummary(), QStringList({"主机 / SSH 1"}));
    click(chip(categories, "数据库"));
    EXPECT_TRUE(chip(page->databaseChips(), "全部库")->isSelected());
    EXPECT_EQ(groupSummary(), QStringList({"MySQL 1", "PostgreSQL 1", "Redis 1"}));
}

TEST_F(AssetsPageTest, TagChipsFilterByAnyOfTheSelectedTags) {
    storeFixture();
    openPage();
    ASSERT_TRUE(loaded());
    QStringList labels;
    for (auto* c : page->tagChips()) labels.append(c->text());
    EXPECT_EQ(labels, QStringList({"ops", "prod"}));

    click(chip(page->tagChips(), "prod"));
    EXPECT_EQ(listedIds(), QStringList({"host", "pg"}));
    click(chip(page->tagChips(), "ops"));
    EXPECT_EQ(listedIds(), QStringList({"host", "pg", "note"})) << "any of the two; untagged assets are hidden";

    // Under "宝塔" no listed asset carries a selected tag.
    click(chip(page->categoryChips(), "宝塔"));
    EXPECT_EQ(page->body(), AssetsPage::Body::noMatch);
    EXPECT_EQ(page->noMatchText(), QStringLiteral("没有符合筛选的资产"));

    click(chip(page->tagChips(), "ops"));
    click(chip(page->tagChips(), "prod"));
    EXPECT_EQ(listedIds(), QStringList({"panel"}));
}

TEST_F(AssetsPageTest, TypingFiltersAsTheRepositoryWouldAndANewPageKeepsTheText) {
    storeFixture();
    openPage();
    ASSERT_TRUE(loaded());
    const QStringList typed = {"10.0.0.5", "WEB", "机房", "%", "_b"};
    for (const QString& text : typed) {
        SCOPED_TRACE(text.toStdString());
        page->searchField()->clear();
        typeText(page->searchField(), text);
        EXPECT_EQ(container->read(assetQueryProvider), text);
        const QList<Asset> expected = await(repository->listAssets(text));
        EXPECT_EQ(listedIds(), groupedRepositoryOrder(expected));
    }

    page->searchField()->clear();
    QTest::keyClicks(page->searchField(), "web");
    const QStringList filtered = listedIds();
    ASSERT_EQ(filtered, groupedRepositoryOrder(await(repository->listAssets(QStringLiteral("web")))));

    // A lock and unlock, or a collapsed and expanded pane, builds the page anew over the same holders.
    openPage();
    EXPECT_EQ(page->searchField()->text(), QStringLiteral("web"));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(listedIds(), filtered);

    // Setting the holder from elsewhere reaches the field too.
    container->set(assetQueryProvider, QStringLiteral("cache"));
    EXPECT_EQ(page->searchField()->text(), QStringLiteral("cache"));
    EXPECT_EQ(listedIds(), QStringList({"redis"}));
}

TEST_F(AssetsPageTest, ARaisedRefreshReloadsAssetsTagsAndLinks) {
    storeFixture();
    openPage();
    ASSERT_TRUE(loaded());
    const auto before = page->source();
    store(fixtureAsset("new", "new-host", AssetType::host, "10.1.1.1", 22));
    setTags("my", {"t-ops"});
    link("l2", "panel", "my", "related");
    // Without a raise nothing is read again.
    drainEvents();
    EXPECT_EQ(page->source(), before);

    raiseAssetsRefresh(*container);
    ASSERT_TRUE(waitUntil([&] { return page->source() != before; }));
    EXPECT_TRUE(listedIds().contains("new"));
    AssetCard* shop = page->listView()->cardFor("my");
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->tagTexts(), QStringList({"#ops"}));
    // The later link of the panel names the database now.
    EXPECT_EQ(page->listView()->cardFor("panel")->linkedHostText(), QStringLiteral("关联主机：shop-db"));
}

TEST_F(AssetsPageTest, AnEmptyVaultShowsTheGuide) {
    openPage();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(page->body(), AssetsPage::Body::guide);
    EXPECT_TRUE(page->tagChips().isEmpty());
    // The guide and its button keep clear of the pane's edges.
    drainEvents();
    const QRect button(page->emptyGuide()->createButton()->mapTo(page, QPoint(0, 0)),
                       page->emptyGuide()->createButton()->size());
    EXPECT_GE(button.left(), 24);
    EXPECT_LE(button.right(), page->width() - 24);
    EXPECT_GE(page->emptyGuide()->mapTo(page, QPoint(0, 0)).x(), 24);
    // A search that leaves nothing shows it as well.
    storeFixture();
    raiseAssetsRefresh(*container);
    ASSERT_TRUE(waitUntil([&] { return page->body() == AssetsPage::Body::list; }));
    QTest::keyClicks(page->searchField(), "zzz");
    EXPECT_EQ(page->body(), AssetsPage::Body::guide);
}

TEST_F(AssetsPageTest, TheListBuildsOnlyTheCardsInView) {
    for (int i = 0; i < 400; ++i) {
        store(fixtureAsset(QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("host-%1").arg(i, 3, 10, QLatin1Char('0')), AssetType::host, "10.0.0.1", 22,
                           {}, QStringLiteral("备注 %1").arg(i)));
    }
    openPage(340, 600);
    ASSERT_TRUE(loaded());
    AssetListView* list = page->listView();
    const int firstCount = static_cast<int>(list->cardsInView().size());
    EXPECT_GT(firstCount, 0);
    EXPECT_LT(firstCount, 40);
    EXPECT_TRUE(list->cardFor("a000"));
    EXPECT_FALSE(list->cardFor("a399"));

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    drainEvents();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_TRUE(list->cardFor("a399"));
    EXPECT_FALSE(list->cardFor("a000"));
    EXPECT_LT(list->findChildren<AssetCard*>().size(), 60) << "cards are reused, not one widget per asset";
}

// The list's position: a new query or filter shows its first results at the top; the bar dragged to its end
// shows the last asset, though the rows below the first were taller than those measured first.
TEST_F(AssetsPageTest, ANewQueryOrFilterStartsAtTheTopAndTheBarsEndIsTheListsEnd) {
    const QString longNote =
        QStringLiteral("机房 A 第三排 机柜 12 上架 2019 年 负责人 运维组 备份每晚 02:00 ").repeated(3);
    for (int i = 0; i < 400; ++i) {
        // The first rows are short cards, every later one a tall card with a note of several lines.
        store(fixtureAsset(QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("host-%1").arg(i, 3, 10, QLatin1Char('0')), AssetType::host, "10.0.0.1", 22,
                           {}, i < 30 ? QString() : longNote));
    }
    openPage(340, 600);
    ASSERT_TRUE(loaded());
    AssetListView* list = page->listView();
    QScrollBar* bar = list->verticalScrollBar();
    // One drag to the end.
    bar->setValue(bar->maximum());
    AssetCard* last = list->cardFor("a399");
    ASSERT_TRUE(last);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GE(last->geometry().top(), 0);
    EXPECT_LE(last->geometry().bottom(), list->viewport()->height()) << "the last card is fully in view";
    EXPECT_GT(last->geometry().bottom(), list->viewport()->height() - 40) << "at the bottom of the view";

    struct Case {
        const char* name;
        std::function<void()> change;
        const char* first;
    };
    const std::vector<Case> cases = {
        {"a query", [&] { typeInto(page->searchField(), QStringLiteral("host-1")); }, "a100"},
        {"a category", [&] { click(chip(page->categoryChips(), "主机")); }, "a100"},
        {"another query", [&] { typeInto(page->searchField(), QStringLiteral("host-")); }, "a000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->setValue(bar->maximum() / 2);
        ASSERT_GT(bar->value(), 0);
        c.change();
        ASSERT_EQ(page->body(), AssetsPage::Body::list);
        EXPECT_EQ(bar->value(), 0);
        AssetCard* first = list->cardFor(c.first);
        ASSERT_TRUE(first);
        EXPECT_LT(first->geometry().top(), 40);
    }
    // A refresh (a saved edit) keeps the place.
    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();
    const int count = static_cast<int>(page->source()->assets.size());
    store(fixtureAsset("zz", "zz-extra", AssetType::note, {}, {}, {}, {}, 0));
    raiseAssetsRefresh(*container);
    ASSERT_TRUE(reloaded(count));
    EXPECT_EQ(bar->value(), kept);
}

// Chips past the pane's edge come into view by the wheel, not only by dragging the row's thin bar.
TEST_F(AssetsPageTest, TheWheelScrollsAChipRowSideways) {
    storeFixture();
    openPage(300, 600);
    ASSERT_TRUE(loaded());
    QScrollArea* row = page->categoryRow();
    QScrollBar* bar = row->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the row is wider than the pane";
    design::CategoryChip* notes = chip(page->categoryChips(), "备注");
    auto visibleRight = [&] { return notes->mapTo(row->viewport(), QPoint(notes->width(), 0)).x(); };
    EXPECT_GT(visibleRight(), row->viewport()->width());
    // Over a chip: the chip leaves the wheel alone and it goes on to the row (a sent event is not passed on to
    // the parents by Qt, so it is sent where it arrives).
    auto turn = [&](QWidget* under, int delta) {
        const QPointF at = under->mapTo(row->viewport(), under->rect().center());
        QWheelEvent wheel(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(row->viewport(), &wheel);
    };
    // Turned down (towards the user) over a chip: the row moves on to its end.
    for (int i = 0; i < 20 && bar->value() < bar->maximum(); ++i) turn(chip(page->categoryChips(), "全部"), -120);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_LE(visibleRight(), row->viewport()->width());
    turn(notes, 120);
    EXPECT_LT(bar->value(), bar->maximum());
}

// Tags added while the page is on screen: every chip of the row at its full height, from a first new tag to
// many (the row was measured before its new chips counted, and shrank to its scroll bar).
TEST_F(AssetsPageTest, TagChipsKeepTheirHeightAsTagsAreAdded) {
    storeFixture();
    openPage(340, 720);
    ASSERT_TRUE(loaded());
    auto expectFullChips = [&](int tags, const QString& grabName) {
        ASSERT_EQ(page->tagChips().size(), tags);
        drainEvents();
        QScrollArea* row = page->tagRow();
        EXPECT_TRUE(row->isVisible());
        for (design::CategoryChip* c : page->tagChips()) {
            EXPECT_EQ(c->height(), c->sizeHint().height()) << c->text().toStdString();
            EXPECT_GE(row->viewport()->height(), c->sizeHint().height()) << c->text().toStdString();
        }
        grab(grabName);
    };
    // Through the editor, as a user adds one: the host's tag becomes "staging", a new tag.
    auto tagThroughEditor = [&](const QString& assetId, const QString& tag) {
        Asset asset;
        for (const Asset& a : page->source()->assets) {
            if (a.id == assetId) asset = a;
        }
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            QCoro::Task<std::optional<AssetEditorOutcome>> showing = showAssetEditor(window.get(), *container, asset);
            co_await std::move(showing);
            done = true;
        };
        run();
        AssetEditorDialog* editor = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            editor = window->findChild<AssetEditorDialog*>();
            return editor && editor->isVisible() && editor->linkCandidatesLoaded();
        }));
        const int count = static_cast<int>(page->source()->tags.size());
        typeInto(editor->form()->tagField(), tag);
        click(editor->actions()->confirmButton());
        ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
        ASSERT_TRUE(waitUntil([&] { return page->source() && page->source()->tags.size() > count; }, 20000));
        drainEvents();
    };
    tagThroughEditor("host", QStringLiteral("staging"));
    expectFullChips(3, QStringLiteral("assets_tags_added"));
    for (int i = 0; i < 11; ++i) tag(QStringLiteral("t-%1").arg(i), QStringLiteral("team-%1").arg(i));
    const int count = static_cast<int>(page->source()->assets.size());
    store(fixtureAsset("extra", "extra", AssetType::note, {}, {}, {}, {}, 0));
    raiseAssetsRefresh(*container);
    ASSERT_TRUE(reloaded(count));
    expectFullChips(14, QStringLiteral("assets_tags_14"));
    tagThroughEditor("pg", QStringLiteral("eu-west"));
    expectFullChips(15, QStringLiteral("assets_tags_15"));
}

TEST_F(AssetsPageTest, ARepositoryThatFailsShowsItsErrorText) {
    QPromise<std::shared_ptr<AssetRepository>> failed;
    failed.start();
    failed.setException(std::make_exception_ptr(VirelException(QStringLiteral("磁盘已满"), QStringLiteral("io"))));
    failed.finish();
    container->set(assetRepositoryProvider, failed.future());
    openPage();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(page->body(), AssetsPage::Body::error);
    EXPECT_EQ(page->errorText(), QStringLiteral("VirelException(io): 磁盘已满"));
}

struct Appearance {
    design::VirelAppearance appearance;
    const char* name;
};
const Appearance kAppearances[] = {{design::VirelAppearance::dark, "dark"},
                                   {design::VirelAppearance::soft, "soft"},
                                   {design::VirelAppearance::light, "light"}};

TEST_F(AssetsPageTest, Screenshots) {
    const QSize sizes[] = {{340, 760}, {300, 560}};
    openPage();
    ASSERT_TRUE(loaded());
    for (const Appearance& a : kAppearances) {
        theme->setAppearance(a.appearance, false);
        window->resize(sizes[0]);
        grab(QStringLiteral("assets_empty_%1").arg(a.name));
    }
    storeFixture();
    raiseAssetsRefresh(*container);
    ASSERT_TRUE(waitUntil([&] { return page->body() == AssetsPage::Body::list; }));
    for (const Appearance& a : kAppearances) {
        theme->setAppearance(a.appearance, false);
        for (const QSize& size : sizes) {
            const QString suffix = QStringLiteral("%1_%2").arg(a.name).arg(size.width());
            window->resize(size);
            container->set(assetCategoryProvider, AssetCategoryFilter::all);
            container->set(selectedTagIdsProvider, QSet<QString>());
            grab(QStringLiteral("assets_fixture_") + suffix);
            container->set(assetCategoryProvider, AssetCategoryFilter::database);
            grab(QStringLiteral("assets_database_chips_") + suffix);
            container->set(assetCategoryProvider, AssetCategoryFilter::baota);
            container->set(selectedTagIdsProvider, QSet<QString>({"t-ops"}));
            grab(QStringLiteral("assets_no_match_") + suffix);
        }
    }
}

}  // namespace
}  // namespace virel::test
