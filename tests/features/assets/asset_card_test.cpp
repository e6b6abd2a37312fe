/*
 * Checks the asset cards: the lines and buttons they show for each type, the dialog that guards a
 * delete, and what follows a click. The first tests build a card or dialog on its own from given
 * data. The screen tests store assets in a database, open the whole page and act through its
 * cards, with openers that only record the calls. An action runs as a coroutine, so its effects
 * are awaited through the event loop before they are compared.
 */
#include "app/core/logging/virel_logger.h"
#include "app/data/database/database_provider.h"
#include "app/data/database/virel_database.h"
#include "app/features/assets/asset_delete_dialog.h"
#include "app/features/assets/open_safe.h"
#include "tests/features/assets/assets_screen_support.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QFuture>
#include <QPromise>
#include <QScrollBar>

namespace virel::test {
namespace {

// The texts one card must show; an empty string stands for a line without text.
struct Expected {
    QString address;
    QString linkedHost;
    QString linkedPanels;
    QStringList buttons;  // label, "*" after a primary one
};

// Folds label and variant into one list, so a single comparison covers which buttons there are,
// their order and which one is primary: {"SSH*", "SFTP"}.
QStringList buttonSummary(const AssetCard& card) {
    QStringList out;
    for (design::VirelButton* b : card.actionButtons()) {
        out.append(b->label() + (b->variant() == design::VirelButtonVariant::primary ? "*" : ""));
    }
    return out;
}

class AssetCardTest : public ::testing::Test {
  protected:
    design::ThemeController theme{design::VirelAppearance::dark};
};

TEST_F(AssetCardTest, LinesAndQuickActionsByType) {
    const Asset p1 = fixtureAsset("p1", "p1", AssetType::baota, "10.0.0.5");
    const Asset p2 = fixtureAsset("p2", "p2", AssetType::baota);
    const Asset web = fixtureAsset("web", "web", AssetType::host, "10.0.0.5", 22, "root");
    struct Row {
        const char* what;
        AssetCardData data;
        Expected expected;
    };
    // A missing port shows as "-" once there is a host ("h:-"), while a database without a host
    // shows no address at all. The 宝塔 button appears on a host only in the row with linked panels.
    const Row rows[] = {
        {"host", {web, {}, {}, {}}, {"10.0.0.5:22 · root", "", "", {"SSH*", "SFTP"}}},
        {"host without port or user",
         {fixtureAsset("h", "h", AssetType::host, "h"), {}, {}, {}},
         {"h:-", "", "", {"SSH*", "SFTP"}}},
        {"host with two panels",
         {web, {}, {p1, p2}, {}},
         {"10.0.0.5:22 · root", "", "关联宝塔：p1、p2", {"SSH*", "SFTP", "宝塔"}}},
        {"panel without host", {p2, {}, {}, {}}, {"https://127.0.0.1:8888", "", "", {"访问宝塔*"}}},
        {"panel on a host", {p1, {}, {}, web}, {"https://10.0.0.5:8888", "关联主机：web", "", {"访问宝塔*"}}},
        {"mysql",
         {fixtureAsset("m", "m", AssetType::mysql, "db", 3306), {}, {}, {}},
         {"db:3306", "", "", {"打开查询*"}}},
        {"postgres", {fixtureAsset("pg", "pg", AssetType::postgres), {}, {}, {}}, {"", "", "", {"打开查询*"}}},
        {"redis",
         {fixtureAsset("r", "r", AssetType::redis, "cache", 6379), {}, {}, {}},
         {"cache:6379", "", "", {"打开查询*"}}},
        {"note", {fixtureAsset("n", "n", AssetType::note), {}, {}, {}}, {"", "", "", {}}},
        {"note with a host",
         {fixtureAsset("n2", "n2", AssetType::note, "10.9.9.9"), {}, {}, {}},
         {"10.9.9.9:-", "", "", {}}},
    };
    // One card bound to every row in turn, as the list reuses its cards.
    AssetCard reused({});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AssetCard fresh({});
        // The fresh card shows what the data alone gives; the reused one must match it, so a
        // linked line or a button left from the row before fails here.
        for (AssetCard* card : {&fresh, &reused}) {
            card->setData(row.data);
            EXPECT_EQ(card->nameText(), row.data.asset.name);
            EXPECT_EQ(card->addressText(), row.expected.address);
            EXPECT_EQ(card->linkedHostText(), row.expected.linkedHost);
            EXPECT_EQ(card->linkedPanelsText(), row.expected.linkedPanels);
            EXPECT_EQ(buttonSummary(*card), row.expected.buttons);
        }
    }
}

TEST_F(AssetCardTest, TextsAreShownAsTypedAndNotesTakeAtMostTwoLines) {
    Asset a = fixtureAsset("x", "<b>x</b>", AssetType::note);
    // Long enough to need far more than two lines at a width of 300, so the height below is set by
    // the limit and not by the text.
    a.notes = QString(QStringLiteral("很长的备注 ")).repeated(60);
    const Tag tag{"t", "<i>t</i>", "#3DFFC8"};
    AssetCard card({});
    card.setData({a, {tag}, {}, {}});
    // The markup has to come back literally: a name or tag is user text and must not be rendered
    // as rich text.
    EXPECT_EQ(card.nameText(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(card.tagTexts(), QStringList({"#<i>t</i>"}));
    auto* notes = card.findChild<ClampedText*>();
    ASSERT_TRUE(notes);
    // Exactly two line spacings of the 12-pixel interface font; a third line would make the value
    // larger.
    EXPECT_EQ(notes->heightForWidth(300), 2 * QFontMetrics(design::interfaceFont(12)).lineSpacing());
}

TEST_F(AssetCardTest, DeleteIsEnabledOnlyByTheExactName) {
    QWidget window;
    window.resize(400, 400);
    window.show();
    struct Row {
        QString typed;
        bool enabled;
    };
    // Blanks around the typed name are ignored, but case and length count: " web" enables the
    // button, "Web", "we" and "web2" do not.
    const Row rows[] = {{"web", true}, {"web ", true}, {" web", true}, {"Web", false},
                        {"we", false}, {"", false},    {"web2", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        AssetDeleteDialog dialog(QStringLiteral("web"), &window);
        // open() returns at once, unlike exec(), so the test can type into the dialog while it is
        // shown.
        dialog.open();
        EXPECT_EQ(dialog.focusWidget(), dialog.nameField());
        typeText(dialog.nameField(), row.typed);
        EXPECT_EQ(dialog.confirmButton()->isEnabled(), row.enabled);
        const design::VirelPalette palette = design::VirelPalette::of(&dialog);
        // The colour must follow the state as well: the danger colour appears only while the
        // button can be pressed.
        EXPECT_EQ(static_cast<design::TextButton*>(dialog.confirmButton())->fillColor(),
                  row.enabled ? palette.danger() : palette.border());
        dialog.reject();
    }
}

using AssetCardScreenTest = AssetsScreenTest;

// Openers that record what was asked and answer as the test says.
struct RecordingOpeners {
    // One entry per opener call, in call order: the kind of opener and the asset id, as in "ssh
    // h".
    QStringList calls;
    // When set, openDatabase stays unfinished until the test finishes this promise; when null, it
    // completes at once.
    std::shared_ptr<QPromise<void>> pending;
    // The outer optional is empty for an edit that did not save. The inner one holds the asset
    // that the editor hands back and may itself be empty.
    std::optional<std::optional<Asset>> editOutcome;

    // The lambdas capture this, so the recorder must stay alive and in place for as long as an
    // opener can be called.
    AssetOpeners openers() {
        AssetOpeners o;
        o.openSsh = [this](Asset a, bool replace, QString fp) {
            // The fingerprint is recorded only together with replace, so a plain open stays the
            // short "ssh id".
            calls.append("ssh " + a.id + (replace ? " replace " + fp : ""));
            return done();
        };
        o.openSftp = [this](Asset a, bool, QString) {
            calls.append("sftp " + a.id);
            return done();
        };
        o.openDatabase = [this](Asset a) {
            calls.append("db " + a.id);
            return waitPending();
        };
        o.openBaotaAccess = [this](QWidget*, Asset a) {
            calls.append("panel " + a.id);
            return done();
        };
        o.editAsset = [this](QWidget*, std::optional<Asset> a) {
            calls.append("edit " + (a ? a->id : QStringLiteral("new")));
            return edited(editOutcome);
        };
        return o;
    }
    static QCoro::Task<void> done() { co_return; }
    QCoro::Task<void> waitPending() {
        if (!pending) co_return;
        QFuture<void> f = pending->future();
        // An exception set on the promise is thrown again here and so reaches the code that awaits
        // the opener, as a real failed open would.
        co_await f;
    }
    // Takes the outcome by value, so the coroutine owns its copy and a later change of editOutcome
    // does not touch a running edit.
    static QCoro::Task<std::optional<std::optional<Asset>>> edited(std::optional<std::optional<Asset>> outcome) {
        co_return outcome;
    }
};

TEST_F(AssetCardScreenTest, TheLinkedPanelActionOpensTheFirstPanelAndEditOpensNothing) {
    storeFixture();
    store(fixtureAsset("panel2", "panel-z", AssetType::baota, {}, {}, {}, {}, 3));
    link("l2", "host", "panel2");
    RecordingOpeners recorder;
    container->set(assetOpenersProvider, recorder.openers());
    openPage();
    ASSERT_TRUE(loaded());
    AssetCard* host = page->listView()->cardFor("host");
    ASSERT_TRUE(host);
    EXPECT_EQ(host->linkedPanelsText(), QStringLiteral("关联宝塔：panel-web、panel-z"));
    // Index 2 is the 宝塔 button, after SSH and SFTP. Two panels are linked, and the call must name
    // the first one in the linked line, whose id is "panel".
    click(host->actionButtons().value(2));
    EXPECT_EQ(recorder.calls, QStringList({"panel panel"}));

    // An edit that saved raises the counter; its asset is not opened.
    recorder.editOutcome = std::optional<Asset>(fixtureAsset("host", "web-01", AssetType::host));
    // Counter values are compared with a reading taken just before the action, so raises during
    // setup do not matter.
    const int tick = container->read(assetsRefreshProvider);
    host->pickMenuItem("edit");
    ASSERT_TRUE(waitUntil([&] { return container->read(assetsRefreshProvider) == tick + 1; }));
    EXPECT_EQ(recorder.calls, QStringList({"panel panel", "edit host"}));
}

TEST_F(AssetCardScreenTest, CompleteAssetEditorRaisesTheCounterFirstAndOpensByType) {
    RecordingOpeners recorder;
    container->set(assetOpenersProvider, recorder.openers());
    openPage();
    ASSERT_TRUE(loaded());
    struct Row {
        std::optional<Asset> saved;
        QStringList calls;
    };
    // An editor result without an asset still raises the counter, as does a note, but neither
    // opens anything. The other rows go to the opener of their type.
    const Row rows[] = {
        {std::nullopt, {}},
        {fixtureAsset("n", "n", AssetType::note), {}},
        {fixtureAsset("h", "h", AssetType::host), {"ssh h"}},
        {fixtureAsset("p", "p", AssetType::baota), {"panel p"}},
        {fixtureAsset("r", "r", AssetType::redis), {"db r"}},
    };
    for (const Row& row : rows) {
        recorder.calls.clear();
        const int tick = container->read(assetsRefreshProvider);
        await(completeAssetEditor(page.data(), *container, row.saved));
        EXPECT_EQ(container->read(assetsRefreshProvider), tick + 1);
        EXPECT_EQ(recorder.calls, row.calls);
    }
}

TEST_F(AssetCardScreenTest, AFailedOpenShowsItsNoticeEvenWhenTheCardScrolledAway) {
    storeFixture();
    RecordingOpeners recorder;
    recorder.pending = std::make_shared<QPromise<void>>();
    // The promise is started but not finished, which keeps the open running while the list below
    // it changes.
    recorder.pending->start();
    container->set(assetOpenersProvider, recorder.openers());
    openPage();
    ASSERT_TRUE(loaded());
    AssetCard* pg = page->listView()->cardFor("pg");
    ASSERT_TRUE(pg);
    click(pg->actionButtons().value(0));
    EXPECT_EQ(recorder.calls, QStringList({"db pg"}));
    // A second tap joins in: the action is never disabled.
    EXPECT_TRUE(pg->actionButtons().value(0)->isEnabled());

    // The list changes under the running open: that card is bound to another asset or gone.
    typeText(page->searchField(), "runbook");
    // The search has removed the card that was clicked, so the notice can't depend on that card
    // still showing its asset.
    EXPECT_FALSE(page->listView()->cardFor("pg"));
    recorder.pending->setException(
        std::make_exception_ptr(VirelException(QStringLiteral("资产未绑定凭据"), QStringLiteral("no_credential"))));
    // finish() comes after setException(): a future that is already finished takes no more
    // exceptions.
    recorder.pending->finish();
    ASSERT_TRUE(waitUntil([&] { return !noticeText().isEmpty(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("VirelException(no_credential): 资产未绑定凭据"));
    grab(QStringLiteral("assets_notice"));
    expectNoticeGoesAfterFourSeconds();
}

TEST_F(AssetCardScreenTest, CancelledDeleteKeepsTheAsset) {
    storeFixture();
    openPage();
    ASSERT_TRUE(loaded());
    page->listView()->cardFor("host")->pickMenuItem("delete");
    AssetDeleteDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window->findChild<AssetDeleteDialog*>()) && dialog->isVisible(); }));
    // The right name is typed, so the delete could be confirmed; it is the cancel button that
    // keeps the asset.
    typeText(dialog->nameField(), "web-01");
    click(dialog->cancelButton());
    // Lets queued work run first, so a delete started by mistake would have its chance to show in
    // the count.
    drainEvents();
    EXPECT_EQ(await(repository->listAssets()).size(), 6);
}

TEST_F(AssetCardScreenTest, AFailedDeleteShowsNothingAndKeepsTheCardWithItsTagsAndLinks) {
    storeFixture();
    openPage();
    ASSERT_TRUE(loaded());
    const std::shared_ptr<VirelDatabase> db = await(container->read(databaseProvider));
    // A trigger makes SQLite itself refuse the delete of the asset row, after the tag assignment
    // and link have already been removed in the same transaction.
    await(
        db->execute(QStringLiteral("CREATE TRIGGER refuse_deletes BEFORE DELETE ON assets "
                                   "BEGIN SELECT RAISE(ABORT, 'deletes refused'); END")));
    const int tick = container->read(assetsRefreshProvider);
    // Emptied before the action, so that the wait below can't be satisfied by an older log line.
    clearLogHistory();

    page->listView()->cardFor("host")->pickMenuItem("delete");
    AssetDeleteDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window->findChild<AssetDeleteDialog*>()) && dialog->isVisible(); }));
    typeText(dialog->nameField(), "web-01");
    click(dialog->confirmButton());
    // The refused delete reaches the log only: that is the event to wait for.
    ASSERT_TRUE(waitUntil([&] {
        for (const LogEntry& e : logHistory()) {
            if (e.message.startsWith(QStringLiteral("asset not deleted: ")) &&
                e.message.contains(QStringLiteral("deletes refused")))
                return true;
        }
        return false;
    }));
    // Gives a notice or reload that might follow the log line time to happen, since the checks
    // below expect that nothing did.
    drainEvents();

    EXPECT_EQ(noticeText(), QString()) << "no notice";
    for (QDialog* shown : window->findChildren<QDialog*>()) EXPECT_FALSE(shown->isVisible()) << "no dialog";
    EXPECT_EQ(window->findChildren<design::ModalScrim*>().size(), 0) << "no cover left over the window";
    EXPECT_EQ(container->read(assetsRefreshProvider), tick) << "the list is not reloaded";
    EXPECT_TRUE(page->listView()->cardFor("host")) << "the card stays";
    // One transaction: the tag assignment and the link it removed first are back.
    EXPECT_EQ(await(repository->tagsForAsset(QStringLiteral("host"))).size(), 1);
    EXPECT_EQ(await(repository->linksForAsset(QStringLiteral("host"))).size(), 1);
    // Checked on the other end of the link too: the panel's card still names its host.
    EXPECT_EQ(page->listView()->cardFor("panel")->linkedHostText(), QStringLiteral("关联主机：web-01"));
}

TEST_F(AssetCardScreenTest, CardScreenshots) {
    storeFixture();
    store(fixtureAsset("panel2", "panel-backup", AssetType::baota, "https://panel.example.com:8888", {}, {}, {}, 3));
    link("l2", "host", "panel2");
    setTags("host", {"t-prod", "t-ops"});
    openPage(340, 1500);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(page->listView()->cardFor("host")->linkedPanelsText(),
              QStringLiteral("关联宝塔：panel-web、panel-backup"));
    const std::pair<design::VirelAppearance, const char*> appearances[] = {{design::VirelAppearance::dark, "dark"},
                                                                           {design::VirelAppearance::soft, "soft"},
                                                                           {design::VirelAppearance::light, "light"}};
    for (const auto& [appearance, name] : appearances) {
        theme->setAppearance(appearance, false);
        // A narrow and a wide window for each appearance; the names tell them apart, as in
        // assets_cards_dark_300.
        for (int width : {300, 640}) {
            window->resize(width, 1500);
            grab(QStringLiteral("assets_cards_%1_%2").arg(QLatin1String(name)).arg(width));
        }
    }
}

}  // namespace
}  // namespace virel::test
