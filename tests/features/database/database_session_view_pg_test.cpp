// The database screen over a real PostgreSQL adapter: listing and opening tables with odd names, a slow
// opening (held on a table lock of the test's own) stopped, superseded, sent to the background and cut short by
// the screen going away, grabbed to PNG in the three appearances.

#include "app/features/database/busy_banner.h"
#include "app/features/database/db_chrome_bar.h"
#include "app/features/database/error_banner.h"
#include "app/features/database/object_browser.h"
#include "app/features/database/tab_chip.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/features/database/database_screen_support.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/category_chip.h"
#include "virel_design/src/controls/icon_button.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

// Drives the database screen against a live PostgreSQL server, with a second connection locking a
// table so that an opening stays in flight for as long as a test needs. The tests expand the
// schema made in SetUp, click browser rows and read the view's state before and after the reply.
// The screen and the tests' own pid query share one adapter, so a changed backend pid means that
// the connection was replaced. Once the lock is held, anything sent through that adapter queues
// behind the blocked opening, so the order of hold, click, wait and release matters in each test.
class DatabaseScreenPgTest : public PostgresAdapterTest {
  protected:
    void SetUp() override {
        PostgresAdapterTest::SetUp();
        // %1 is the quoted full name of orders; %2 is the bare schema, which therefore has to be a
        // name that needs no quotes. The doubled quote in "a""b.c" stands for one, so the table is
        // called a"b.c: a quote and a dot inside a single name. `g % 5` is SQL's modulo and gives
        // status 0 to 4.
        admin->exec(
            QStringLiteral("CREATE TABLE %1 (id serial PRIMARY KEY, status int, note text);"
                           "INSERT INTO %1 (status, note) SELECT g % 5, 'n' || g FROM generate_series(1, 250) g;"
                           "CREATE TABLE %2.\"my-table\" (k text); INSERT INTO %2.\"my-table\" VALUES ('x');"
                           "CREATE TABLE %2.\"a\"\"b.c\" (v int); INSERT INTO %2.\"a\"\"b.c\" VALUES (1), (2);")
                .arg(q(QStringLiteral("orders")), schema));
        // A second schema beside the test's own, so TearDown has to drop it by itself. The suffix
        // taken from schema keeps its name apart from those of other runs.
        sales = QStringLiteral("销售_") + schema;
        admin->exec(QStringLiteral("CREATE SCHEMA \"%1\"; CREATE TABLE \"%1\".\"订单\" (n int)").arg(sales));
        // Shared with the rig, so backendPid() asks the very connection the screen works on, and
        // the adapter outlives a view that a test destroys.
        shared = std::shared_ptr<PostgresAdapter>(connectedAdapter());
        rig = std::make_unique<DatabaseScreenRig>(SessionKind::postgres, shared);
    }
    void TearDown() override {
        // The screen goes first, while its adapter is still there. The lock is released next,
        // because a held ACCESS EXCLUSIVE lock would block any later statement that touches
        // orders.
        rig.reset();
        releaseHeld();
        // Both guards cover a SetUp that ended early: admin may be null, and sales is empty until
        // the schema is about to be created.
        if (admin && !sales.isEmpty()) admin->exec(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(sales));
        PostgresAdapterTest::TearDown();
    }

    // The screen shown with the test's schema expanded.
    void showExpanded() {
        // Two waits for two listings: the first showing lists the roots, and the click on the
        // schema lists its tables. An ASSERT that fails here leaves only this helper, and the
        // calling test goes on.
        rig->show();
        ASSERT_TRUE(waitDbIdle(*rig->view));
        ASSERT_TRUE(rig->view->tree().roots.contains(schema));
        ASSERT_TRUE(clickBrowserRow(*rig->view, schema));
        ASSERT_TRUE(waitDbIdle(*rig->view));
    }
    void holdOrders() {
        // The lock needs a connection of its own, as a session never blocks itself. The
        // transaction is left open on purpose: the lock lasts until it ends. ACCESS EXCLUSIVE is
        // the one mode that also stops a plain SELECT.
        holder = std::make_unique<BarePg>(server);
        holder->exec(QStringLiteral("BEGIN; LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(q(QStringLiteral("orders"))));
    }
    // Waits until a session waits for the held table.
    void waitForHeldWait() {
        // A click only starts an opening, while an ungranted entry in pg_locks proves that the
        // server has the statement and is blocked on it. The query reads catalogs, not orders
        // itself, so it does not get stuck on the lock.
        const auto waiting = [&] {
            return admin
                ->value(QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = $1::regclass AND "
                                       "NOT granted"),
                        {q(QStringLiteral("orders"))})
                .toInt();
        };
        ASSERT_TRUE(waitUntil([&] { return waiting() > 0; }, 60000)) << "no statement waits for the table";
    }
    QString backendPid() {
        // A backend process serves one connection for life, so equal pids before and after mean
        // the same connection. Call it before the lock is taken or after the opening is out of the
        // way, or it waits behind the blocked statement.
        const VirelQueryResult r = await(shared->query(QStringLiteral("SELECT pg_backend_pid()"), std::nullopt, 1));
        return r.rows.value(0).value(0).toString();
    }

    QString sales;
    std::shared_ptr<PostgresAdapter> shared;
    std::unique_ptr<DatabaseScreenRig> rig;
};

TEST_F(DatabaseScreenPgTest, ListsAndOpensTablesWithAnyName) {
    showExpanded();
    DatabaseSessionView& view = *rig->view;
    // The tree holds raw names, with no quoting, in name order: the tables were created the other
    // way round, orders first.
    EXPECT_EQ(view.tree().tablesByRoot.value(schema),
              (QStringList{QStringLiteral("a\"b.c"), QStringLiteral("my-table"), QStringLiteral("orders")}));
    EXPECT_FALSE(view.error().has_value()) << view.error().value_or(QString()).toStdString();

    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("a\"b.c"), schema));
    // Label and editor text are checked before the wait, because the click sets them at once and
    // not when the rows arrive. The quote in a"b.c is doubled and the dot stays inside the quotes,
    // which gives "a""b.c".
    EXPECT_EQ(view.operation().label(), QStringLiteral("a\"b.c"));
    EXPECT_EQ(view.sqlText(), QStringLiteral("SELECT * FROM \"%1\".\"a\"\"b.c\" LIMIT 100;").arg(schema));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value()) << view.error().value_or(QString()).toStdString();
    EXPECT_EQ(view.title(), schema + QStringLiteral(".a\"b.c"));
    ASSERT_EQ(view.columns().size(), 1);
    EXPECT_EQ(view.columns()[0].name, QStringLiteral("v"));
    ASSERT_TRUE(view.tableMeta().has_value());
    EXPECT_EQ(view.tableMeta()->table, QStringLiteral("a\"b.c"));
    ASSERT_TRUE(view.page().has_value());
    EXPECT_EQ(view.page()->rows.size(), 2);
    EXPECT_FALSE(view.page()->total.has_value()) << "the first page comes without a count";
    EXPECT_EQ(view.tree().selectedTable, QStringLiteral("a\"b.c"));
    EXPECT_TRUE(view.browser()->model()->row(browserRow(view, QStringLiteral("a\"b.c"), schema)).selected);

    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("my-table"), schema));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value());
    EXPECT_EQ(view.page()->columns, QStringList{QStringLiteral("k")});

    // Only the test's schema is expanded so far, so the first click lists this root's tables, and
    // only then is there a row for 订单 to click.
    ASSERT_TRUE(clickBrowserRow(view, sales));
    ASSERT_TRUE(waitDbIdle(view));
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("订单"), sales));
    EXPECT_EQ(view.sqlText(), QStringLiteral("SELECT * FROM \"%1\".\"订单\" LIMIT 100;").arg(sales));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value()) << view.error().value_or(QString()).toStdString();
    EXPECT_EQ(view.page()->columns, QStringList{QStringLiteral("n")});

    // Long names are cut with an ellipsis and shown whole after 400 ms.
    const QString longName = QStringLiteral("order_items_archive_with_a_very_long_descriptive_name_2024");
    // Created behind the screen's back, so it shows up only after a refresh. The name has 58
    // characters, under PostgreSQL's limit of 63 bytes, so the server keeps it whole and any cut
    // is the list's own.
    admin->exec(QStringLiteral("CREATE TABLE %1.%2 (x int)").arg(schema, longName));
    clickDb(view.browser()->refreshButton());
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_EQ(browserRow(view, QStringLiteral("orders"), schema), -1) << "refresh forgets every expansion";
    ASSERT_TRUE(clickBrowserRow(view, schema));
    ASSERT_TRUE(waitDbIdle(view));
    ObjectListView* list = view.browser()->list();
    // The row is looked up after the refresh and the second expansion, since both change the row
    // numbers. visualRect is in viewport coordinates, which is why the mouse move goes to the
    // viewport.
    const QModelIndex longRow = list->model()->index(browserRow(view, longName, schema), 0);
    QTest::mouseMove(list->viewport(), list->visualRect(longRow).center());
    EXPECT_TRUE(list->tooltipTimer()->isActive());
    EXPECT_EQ(list->tooltipTimer()->interval(), 400);
    ASSERT_TRUE(waitUntil([&] { return list->shownTooltip() == longName; }, 10000));
    for (auto [appearance, name] :
         {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
          std::pair{design::VirelAppearance::light, "light"}}) {
        rig->theme.setAppearance(appearance, false);
        EXPECT_FALSE(grabToPng(&view, QStringLiteral("db_screen_pg_tables_%1").arg(name)).isEmpty());
    }
}

TEST_F(DatabaseScreenPgTest, StopDropsTheHeldOpeningKeepsThePageAndReconnects) {
    showExpanded();
    DatabaseSessionView& view = *rig->view;
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("my-table"), schema));
    // The count hint too: a total arriving after the copy below would tell the kept page from it.
    ASSERT_TRUE(waitUntil([&] { return !view.isBusy() && view.page() && view.page()->total; }, 60000));
    // A copy, not a reference, so the checks after the stop compare with the page as it was.
    const DbBrowsePage before = *view.page();
    // Asked before holdOrders(), as the query would otherwise queue behind the blocked opening.
    const QString pidBefore = backendPid();

    holdOrders();
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("orders"), schema));
    waitForHeldWait();
    EXPECT_TRUE(view.isBusy());
    EXPECT_TRUE(view.busyBanner()->isVisible());
    EXPECT_FALSE(view.chromeBar()->readOnlyChip()->isEnabled()) << "read-only cannot change while busy";
    EXPECT_TRUE(view.chromeBar()->tabChip(WorkTab::sql)->isEnabled());
    EXPECT_FALSE(view.browser()->refreshButton()->isEnabled());

    // The elapsed time on the screen's clock: accent below 2 s, amber from then on.
    rig->clock->advance(1999ms);
    // The ticker fires every 200 ms, so at 1999 ms the text still shows the tick at 1800. One more
    // millisecond brings the tick at 2000 and the amber. Real time spent waiting for the lock does
    // not count, as this clock moves only when the test advances it.
    EXPECT_EQ(view.busyBanner()->text(), QStringLiteral("orders  1.8s"));
    rig->clock->advance(1ms);
    EXPECT_EQ(view.busyBanner()->text(), QStringLiteral("orders  2.0s"));
    EXPECT_TRUE(view.busyBanner()->isAmber());
    // In the background it stops; back in front it shows the real time.
    view.setActive(false);
    rig->clock->advance(63000ms);
    EXPECT_EQ(view.busyBanner()->text(), QStringLiteral("orders  2.0s"));
    view.setActive(true);
    // 2000 ms before the pause and 63000 ms during it make 65000 ms, or 1m 5s.
    EXPECT_EQ(view.busyBanner()->text(), QStringLiteral("orders  1m 5s"));

    for (auto [appearance, name] :
         {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
          std::pair{design::VirelAppearance::light, "light"}}) {
        rig->theme.setAppearance(appearance, false);
        EXPECT_FALSE(grabToPng(&view, QStringLiteral("db_screen_pg_busy_%1").arg(name)).isEmpty());
    }

    // Nothing is awaited between the click and the checks: stopping frees the screen at once,
    // without an answer from the server.
    clickDb(view.busyBanner()->stopButton());
    EXPECT_FALSE(view.isBusy());
    EXPECT_EQ(view.error(), QStringLiteral("已取消"));
    EXPECT_FALSE(view.busyBanner()->isVisible());
    EXPECT_TRUE(view.errorBanner()->isVisible());
    ASSERT_TRUE(view.page().has_value());
    EXPECT_EQ(*view.page(), before) << "the old page stays";
    for (auto [appearance, name] :
         {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
          std::pair{design::VirelAppearance::light, "light"}}) {
        rig->theme.setAppearance(appearance, false);
        EXPECT_FALSE(grabToPng(&view, QStringLiteral("db_screen_pg_stopped_%1").arg(name)).isEmpty());
    }
    // The interrupted call's late end changes nothing, and the adapter is on a new backend.
    ASSERT_TRUE(waitUntil([&] { return !shared->isReconnecting(); }, 60000));
    // The lock on orders is still held here. The query gets through because it runs on the new
    // connection and does not touch that table.
    const QString pidAfter = backendPid();
    EXPECT_NE(pidAfter, pidBefore);
    // Gives a late result of the stopped call the chance to arrive, so the same checks as before
    // would notice it.
    drainEvents();
    EXPECT_EQ(view.error(), QStringLiteral("已取消"));
    EXPECT_EQ(*view.page(), before);
    EXPECT_FALSE(view.isBusy());
}

TEST_F(DatabaseScreenPgTest, ASecondOpeningSupersedesTheFirstAndOnlyItsEndClearsBusy) {
    showExpanded();
    DatabaseSessionView& view = *rig->view;
    holdOrders();
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("orders"), schema));
    waitForHeldWait();
    // Copied before the second click, which puts a new operation and its token in this one's
    // place.
    const QueryCancelToken first = *view.operation().token();
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("my-table"), schema));
    EXPECT_TRUE(first.isCancelled());
    drainEvents();
    // The first one ended with its cancellation, which nobody shows; the second waits behind it on the
    // connection.
    EXPECT_TRUE(view.isBusy());
    EXPECT_FALSE(view.error().has_value());
    EXPECT_EQ(view.operation().label(), QStringLiteral("my-table"));
    // Has to come before the wait, as the second opening cannot finish while the first statement
    // still blocks the connection.
    releaseHeld();
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value()) << view.error().value_or(QString()).toStdString();
    EXPECT_EQ(view.title(), schema + QStringLiteral(".my-table"));
    EXPECT_EQ(view.page()->columns, QStringList{QStringLiteral("k")});
}

TEST_F(DatabaseScreenPgTest, TheScreenGoingAwayMidWaitTouchesNothingAndInterruptsNothing) {
    showExpanded();
    const QString pidBefore = backendPid();
    holdOrders();
    ASSERT_TRUE(clickBrowserRow(*rig->view, QStringLiteral("orders"), schema));
    waitForHeldWait();
    // A root listed behind the held opening spins until its tables come.
    ASSERT_TRUE(clickBrowserRow(*rig->view, sales));
    EXPECT_TRUE(rig->view->tree().loadingRoots.contains(sales));
    EXPECT_TRUE(rig->view->browser()->list()->isSpinning());
    for (auto [appearance, name] :
         {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
          std::pair{design::VirelAppearance::light, "light"}}) {
        rig->theme.setAppearance(appearance, false);
        EXPECT_FALSE(grabToPng(rig->view.get(), QStringLiteral("db_screen_pg_loading_root_%1").arg(name)).isEmpty());
    }
    // Destroys the view with the opening and the listing both unanswered. The adapter lives on in
    // shared, and draining the events afterwards runs whatever was still queued for the view.
    rig->view.reset();
    drainEvents();
    // Needed before backendPid(), which would otherwise wait behind the blocked opening.
    releaseHeld();
    // Queued behind the opening's statements on the same connection, which was never interrupted.
    EXPECT_EQ(backendPid(), pidBefore);
    EXPECT_FALSE(shared->isReconnecting());
}

}  // namespace
}  // namespace virel::test
