// The database screen without a server: a session that lost its adapter, the editor text each dialect quotes,
// the chrome's read-only chip and tabs, the browser collapsed, a Redis session, and the browser's cost with
// thousands of tables.

#include "app/features/database/database_session_view.h"
#include "app/core/di/provider_container.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/database/db_chrome_bar.h"
#include "app/features/database/error_banner.h"
#include "app/features/database/object_browser.h"
#include "app/features/database/redis_layout.h"
#include "app/features/database/tab_chip.h"
#include "tests/features/database/database_screen_support.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/controls/category_chip.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/resizable_split.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Runs the database screen on an empty session handle, so its requests end in an error and no
// server is needed. The fixture stores the settings, builds and shows the view, then drains the
// events, so the first listing has already failed when a test begins. The tests click or call the
// view, drain again where a step answers later, and read the state left behind. Titles and editor
// text can be checked this way because they are set even when the opening fails. The last test
// leaves the view out and feeds the object browser directly.
struct Screen {
    explicit Screen(SessionKind kind, bool readOnlyDefault = true) {
        // The settings are read, changed in one field and awaited before the view exists, because
        // the view takes its read-only state from them.
        AppSettings settings = container.read(settingsProvider)->state();
        settings.sqlReadOnlyDefault = readOnlyDefault;
        await(container.read(settingsProvider)->update(settings));
        view = std::make_unique<DatabaseSessionView>(container, databaseSession(kind, SessionHandle{}), true);
        view->resize(1000, 600);
        view->show();
        // Lets the listing started by the first showing run to its failure. Without it, that error
        // could land in the middle of a test.
        drainEvents();
    }
    TempAppSupport support;
    ProviderContainer container;
    design::ThemeController theme{design::VirelAppearance::dark};
    // Declared last and so destroyed first, while the container it was built with and the theme
    // are still alive.
    std::unique_ptr<DatabaseSessionView> view;
};

TEST(DatabaseSessionViewTest, ASessionWithoutAdapterFailsEveryStepAsNotReady) {
    Screen s(SessionKind::postgres);
    // The first showing listed the roots, and failed.
    EXPECT_FALSE(s.view->isBusy());
    EXPECT_EQ(s.view->error(), QStringLiteral("Bad state: 会话尚未就绪"));
    EXPECT_TRUE(s.view->errorBanner()->isVisible());
    EXPECT_EQ(s.view->errorBanner()->text(), QStringLiteral("Bad state: 会话尚未就绪"));
    // Plain text keeps an error message that contains angle brackets from being rendered as
    // markup.
    EXPECT_EQ(s.view->errorBanner()->label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(s.view->browser()->emptyLabel()->text(), QStringLiteral("无对象"));
    // The defaults stand although the listing failed: an editor text for each kind of session and
    // pages of 100 rows.
    EXPECT_EQ(s.view->sqlText(), QStringLiteral("SELECT 1;"));
    EXPECT_EQ(s.view->redisText(), QStringLiteral("PING"));
    EXPECT_EQ(s.view->pageSize(), 100);

    // The × clears the banner.
    clickDb(s.view->errorBanner()->closeButton());
    EXPECT_FALSE(s.view->error().has_value());
    EXPECT_FALSE(s.view->errorBanner()->isVisible());

    // Leaves the data tab first, so the check below proves that openTable() switches back to it.
    s.view->setTab(WorkTab::sql);
    s.view->openTable(QStringLiteral("shop"), QStringLiteral("orders"));
    drainEvents();
    // The banner was cleared above, so this error comes from the opening itself and is not left
    // over from the listing.
    EXPECT_EQ(s.view->error(), QStringLiteral("Bad state: 会话尚未就绪"));
    EXPECT_FALSE(s.view->isBusy());
    EXPECT_FALSE(s.view->page().has_value());
    EXPECT_EQ(s.view->tab(), WorkTab::data);
    EXPECT_EQ(s.view->title(), QStringLiteral("shop.orders"));
    EXPECT_EQ(s.view->chromeBar()->title()->text(), QStringLiteral("shop.orders"));
    EXPECT_EQ(s.view->sqlText(), QStringLiteral(R"(SELECT * FROM "shop"."orders" LIMIT 100;)"));
}

TEST(DatabaseSessionViewTest, TheEditorTextQuotesEachNameWholeInTheSessionsDialect) {
    // A quote inside a name is doubled in its own dialect: a"b.c becomes "a""b.c" in PostgreSQL,
    // and q`t becomes `q``t` in MySQL. Dots, dashes and Chinese characters stay as they are inside
    // the quotes.
    const struct {
        SessionKind kind;
        const char* root;
        const char* table;
        const char* sql;
    } rows[] = {
        {SessionKind::postgres, "shop", "orders", R"(SELECT * FROM "shop"."orders" LIMIT 100;)"},
        {SessionKind::postgres, "public", "a\"b.c", R"(SELECT * FROM "public"."a""b.c" LIMIT 100;)"},
        {SessionKind::postgres, "销售", "订单", R"(SELECT * FROM "销售"."订单" LIMIT 100;)"},
        {SessionKind::mysql, "shop", "orders", "SELECT * FROM `shop`.`orders` LIMIT 100;"},
        {SessionKind::mysql, "shop-prod", "q`t", "SELECT * FROM `shop-prod`.`q``t` LIMIT 100;"},
    };
    for (const auto& r : rows) {
        // The dialect comes from the session's kind, so each row needs a screen of its own.
        Screen s(r.kind);
        s.view->openTable(QString::fromUtf8(r.root), QString::fromUtf8(r.table));
        EXPECT_EQ(s.view->sqlText(), QString::fromUtf8(r.sql));
    }
}

TEST(DatabaseSessionViewTest, ReadOnlyComesFromTheSettingsOnceAndTheChipTogglesIt) {
    // The opposite of the fixture's default of true, so a view that ignored the settings would not
    // pass.
    Screen s(SessionKind::mysql, false);
    EXPECT_FALSE(s.view->isReadOnly());
    design::CategoryChip* chip = s.view->chromeBar()->readOnlyChip();
    EXPECT_FALSE(chip->isSelected());
    clickDb(chip);
    EXPECT_TRUE(s.view->isReadOnly());
    EXPECT_TRUE(chip->isSelected());

    // The tabs follow a tap, one selected at a time.
    clickDb(s.view->chromeBar()->tabChip(WorkTab::props));
    EXPECT_EQ(s.view->tab(), WorkTab::props);
    // The enum value serves as the page index, so the order of WorkTab and the order of the pages
    // in the stack must stay the same.
    EXPECT_EQ(s.view->tabPane()->currentIndex(), int(WorkTab::props));
    EXPECT_TRUE(s.view->chromeBar()->tabChip(WorkTab::props)->isSelected());
    EXPECT_FALSE(s.view->chromeBar()->tabChip(WorkTab::data)->isSelected());
}

TEST(DatabaseSessionViewTest, TheBrowserCollapsesAndComesBackWithItsState) {
    Screen s(SessionKind::postgres);
    design::ResizableSplit* split = s.view->split();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->lastLayout().leading, 260);
    // findChild returns the first button under the handle; the tooltip checked below confirms that
    // it is the collapsing one.
    QAbstractButton* collapse = split->handle()->findChild<QAbstractButton*>();
    ASSERT_NE(collapse, nullptr);
    EXPECT_EQ(collapse->toolTip(), QStringLiteral("收起对象浏览器"));
    clickDb(collapse);
    drainEvents();
    EXPECT_TRUE(s.view->isBrowserCollapsed());
    // A collapsed browser is gone from the view, so a pointer taken earlier must not be used
    // again. After expanding, browser() has to be asked anew, as the end of this test does.
    EXPECT_EQ(s.view->browser(), nullptr);
    for (auto [appearance, name] :
         {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
          std::pair{design::VirelAppearance::light, "light"}}) {
        s.theme.setAppearance(appearance, false);
        EXPECT_FALSE(grabToPng(s.view.get(), QStringLiteral("db_screen_collapsed_%1").arg(name)).isEmpty());
    }
    QAbstractButton* expand = split->collapsedStrip()->findChild<QAbstractButton*>();
    ASSERT_NE(expand, nullptr);
    EXPECT_EQ(expand->toolTip(), QStringLiteral("展开对象浏览器"));
    clickDb(expand);
    drainEvents();
    EXPECT_FALSE(s.view->isBrowserCollapsed());
    ASSERT_NE(s.view->browser(), nullptr);
    EXPECT_EQ(s.view->browser()->emptyLabel()->text(), QStringLiteral("无对象"));
}

TEST(DatabaseSessionViewTest, ARedisSessionShowsTheRedisLayoutAndNeedsARedisHandle) {
    Screen s(SessionKind::redis);
    // A Redis session builds none of the SQL screen's parts, so callers have to check these
    // accessors for null.
    EXPECT_EQ(s.view->split(), nullptr);
    EXPECT_EQ(s.view->browser(), nullptr);
    EXPECT_EQ(s.view->chromeBar(), nullptr);
    ASSERT_NE(s.view->redisLayout(), nullptr);
    // The key listing failed as not ready; a command fails as no Redis handle, and nothing shows a reply.
    EXPECT_EQ(s.view->error(), QStringLiteral("Bad state: 会话尚未就绪"));
    s.view->runRedis();
    drainEvents();
    // The command's error replaces the one from the key listing. The label outlives the operation:
    // it still reads Redis although nothing is busy.
    EXPECT_EQ(s.view->error(), QStringLiteral("Redis 会话句柄无效"));
    EXPECT_EQ(s.view->operation().label(), QStringLiteral("Redis"));
    EXPECT_FALSE(s.view->isBusy());
    EXPECT_FALSE(s.view->redisReply().has_value());
    // A blank line starts nothing.
    s.view->clearError();
    // The old error is cleared first, so an empty error afterwards shows that the blank command
    // was turned away before it could fail.
    s.view->setRedisText(QStringLiteral("  "));
    s.view->runRedis();
    EXPECT_FALSE(s.view->error().has_value());
    EXPECT_FALSE(s.view->isBusy());
}

TEST(DatabaseSessionViewTest, ThousandsOfTablesCostTheBrowserNoWidgets) {
    design::ThemeController theme{design::VirelAppearance::dark};
    ObjectBrowser browser({}, false);
    browser.resize(260, 600);
    browser.show();
    ObjectTreeState state;
    state.roots = {QStringLiteral("public")};
    state.expandedRoots = {QStringLiteral("public")};
    state.tablesByRoot.insert(QStringLiteral("public"), {QStringLiteral("t0"), QStringLiteral("t1")});
    browser.present(state, false);
    drainEvents();
    // Counted after the first present() and a drain, so whatever the browser creates on first use
    // is already in the number. findChildren searches the whole tree below the browser, not just
    // its direct children.
    const qsizetype few = browser.findChildren<QObject*>().size();
    QStringList many;
    for (int i = 0; i < 5000; ++i) many.append(QStringLiteral("table_%1").arg(i));
    state.tablesByRoot.insert(QStringLiteral("public"), many);
    browser.present(state, false);
    drainEvents();
    // One row for the root and 5000 for its tables. The object count must not move, as a widget
    // for each row would add thousands.
    EXPECT_EQ(browser.model()->rowCount(), 5001);
    EXPECT_EQ(browser.findChildren<QObject*>().size(), few);
    // Scrolled to the end, the last table is painted where it should be.
    browser.list()->scrollToBottom();
    drainEvents();
    // Rows count from 0, so the last of 5001 is row 5000. The point lies 5 pixels above the
    // viewport's lower edge, inside the last row once scrolled to the end.
    EXPECT_EQ(browser.list()->indexAt(QPoint(40, browser.list()->viewport()->height() - 5)).row(), 5000);
}

}  // namespace
}  // namespace virel::test
