/*
 * Runs the screen of one database session: an object browser beside a workspace of four panes, or
 * a command console for Redis. User actions arrive as callbacks, change the members here, and
 * refresh() pushes the resulting state down to the child widgets. Loads are coroutines of one
 * shape: take a ticket from operation_, set busy_, await the call, check that the view still
 * exists, store the answer, end the operation. A call whose ticket is no longer current neither
 * reports its failure nor clears busy_, since both then belong to the newer operation.
 */
#include "app/features/database/database_session_view.h"

#include "app/application/sessions/session_providers.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/results/export_limits.h"
#include "app/core/settings/settings_providers.h"
#include "app/core/sql/filter/sql_filter_parser.h"
#include "app/features/database/busy_banner.h"
#include "app/features/database/data_tab.h"
#include "app/features/database/db_chrome_bar.h"
#include "app/features/database/error_banner.h"
#include "app/features/database/object_browser.h"
#include "app/features/database/page_range.h"
#include "app/features/database/props_pane.h"
#include "app/features/database/redis_command_line.h"
#include "app/features/database/redis_layout.h"
#include "app/features/database/run_confirm_dialog.h"
#include "app/features/database/sql_tab.h"
#include "app/features/database/structure_pane.h"
#include "app/features/database/table_summary_bar.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/controls/resizable_split.h"
#include "virel_design/src/virel_palette.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace virel {

// The frame has to exist before refresh(), which writes into its widgets. Nothing is loaded here;
// the first showEvent() starts that.
DatabaseSessionView::DatabaseSessionView(ProviderContainer& container, std::shared_ptr<const LiveSession> session,
                                         bool active, QWidget* parent, Options options)
    : QWidget(parent),
      container_(container),
      session_(std::move(session)),
      operation_(std::move(options.clock), active, [this] { refreshBusy(); }) {
    buildFrame();
    refresh();
}

// The running call ends with the cancellation, which nobody reads any more; the connection stays as it is.
DatabaseSessionView::~DatabaseSessionView() { operation_.dispose(); }

void DatabaseSessionView::buildFrame() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A Redis session has no split, tabs or browser, so refresh() and its helpers test each widget
    // pointer before using it.
    if (isRedis()) {
        layout->addWidget(buildRedis());
        return;
    }
    QWidget* workspace = buildWorkspace();
    design::ResizableSplit::Options split;
    split.initialLeading = kBrowserWidth;
    split.minLeading = kBrowserMin;
    split.maxLeading = kBrowserMax;
    split.collapseTooltip = QStringLiteral("收起对象浏览器");
    split.expandTooltip = QStringLiteral("展开对象浏览器");
    // The split's callback holds a guarded pointer instead of this, so a call arriving after the
    // view is gone does nothing.
    QPointer<DatabaseSessionView> self(this);
    split_ = new design::ResizableSplit([this] { return buildBrowser(); }, workspace, split, browserCollapsed_,
                                        [self](bool collapsed) {
                                            if (!self) return;
                                            // The flag is kept here and handed back to the split;
                                            // the refresh afterwards brings the browser, if one is
                                            // shown, up to the current tree.
                                            self->browserCollapsed_ = collapsed;
                                            self->split_->setCollapsed(collapsed);
                                            self->refresh();
                                        },
                                        this);
    layout->addWidget(split_);
}

QWidget* DatabaseSessionView::buildBrowser() {
    ObjectBrowser::Actions actions;
    actions.refresh = [this] { refreshBrowser(); };
    actions.expand = [this](const QString& root) { expandRoot(root); };
    actions.open = [this](const QString& root, const QString& table) { openTable(root, table); };
    actions.filter = [this](const QString& text) {
        // Only the filter text changes; the roots and tables already listed stay in the tree, so
        // no call to the server is needed.
        tree_.filter = text.trimmed();
        refresh();
    };
    auto* browser = new ObjectBrowser(std::move(actions), isMysql());
    // The split calls this builder when it wants a browser, which need not coincide with a
    // refresh(), so a new one gets the current tree at once.
    browser->present(tree_, busy_);
    return browser;
}

QWidget* DatabaseSessionView::buildWorkspace() {
    auto* workspace = new QWidget;
    auto* column = new QVBoxLayout(workspace);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    chrome_ = new DbChromeBar([this](bool readOnly) { setReadOnly(readOnly); }, [this](WorkTab tab) { setTab(tab); },
                              workspace);
    busyBanner_ = new BusyBanner([this] { cancelBusy(); }, workspace);
    errorBanner_ = new ErrorBanner([this] { clearError(); }, workspace);
    strip_ = new QWidget(workspace);
    // Stays hidden until presentTableViews() has both an open table and its metadata.
    strip_->hide();
    auto* stripRow = new QVBoxLayout(strip_);
    stripRow->setContentsMargins(0, 0, 0, 0);
    summary_ = new TableSummaryBar([this] { setTab(WorkTab::props); }, strip_);
    stripRow->addWidget(summary_);
    panes_ = new QStackedWidget(workspace);
    // The panes of data, structure, properties and SQL, in the tabs' order.
    dataTab_ = buildDataTab();
    // refresh() uses int(tab_) as the index into this stack, so the order of the addWidget() calls
    // must follow the values of WorkTab; a pane added out of order would show under the wrong tab.
    panes_->addWidget(dataTab_);
    structure_ = new StructurePane(panes_);
    panes_->addWidget(structure_);
    props_ = new PropsPane(panes_);
    panes_->addWidget(props_);
    sqlTab_ = buildSqlTab();
    panes_->addWidget(sqlTab_);
    column->addWidget(chrome_);
    column->addWidget(busyBanner_);
    column->addWidget(errorBanner_);
    column->addWidget(strip_);
    column->addWidget(panes_, 1);
    return workspace;
}

QWidget* DatabaseSessionView::buildRedis() {
    // The banners are stored in the same members as in the workspace, so error and progress
    // handling is shared by both layouts.
    busyBanner_ = new BusyBanner([this] { cancelBusy(); });
    errorBanner_ = new ErrorBanner([this] { clearError(); });
    RedisLayout::Actions actions;
    actions.refresh = [this] { loadRoots(); };
    // Picking a key only fills in the command line; the command is sent when the user runs it.
    actions.pickKey = [this](const QString& key) { setRedisText(QStringLiteral("GET ") + key); };
    // No refresh here: the text came from the field itself, which already shows it.
    actions.edit = [this](const QString& text) { redisText_ = text; };
    actions.run = [this] { runRedis(); };
    redis_ = new RedisLayout(std::move(actions), busyBanner_, errorBanner_, this);
    return redis_;
}

DataTab* DatabaseSessionView::buildDataTab() {
    DataTab::Actions actions;
    DataToolbar::Actions& bar = actions.toolbar;
    bar.copy = [this] { copyPage(); };
    // A refresh counts the rows again and stays at the current offset. The paging actions below
    // pass false, so they do not wait for a count; refreshTotalHint() fills in a missing total
    // afterwards.
    bar.refresh = [this] { reloadPage(true); };
    bar.previous = [this] {
        if (page_) reloadPage(false, previousPageOffset(page_->offset, pageSize_));
    };
    bar.next = [this] {
        if (page_) reloadPage(false, nextPageOffset(page_->offset, pageSize_));
    };
    bar.pageSize = [this](int size) { setPageSize(size); };
    bar.localFilter = [this](const QString& text) {
        // Kept in the form the toolbar compares its field against: " Ab" becomes "ab". The
        // selection is dropped because the set of rows that pass the filter changes with the text.
        localFilter_ = text.trimmed().toLower();
        selectedRow_.reset();
        refresh();
    };
    // Kept exactly as typed and without a refresh; a later refresh() then finds field and state
    // equal and leaves the field alone.
    bar.smartFilterText = [this](const QString& text) { smartFilterText_ = text; };
    bar.applySmartFilter = [this] { applySmartFilterLine(); };
    bar.toggleFilters = [this] {
        filterPanelOpen_ = !filterPanelOpen_;
        refresh();
    };
    bar.clearFilters = [this] { clearServerFilters(); };
    FilterPanel::Actions& panel = actions.panel;
    panel.add = [this] {
        // A new filter starts on the first column with "equals" and no value, so without columns
        // there is nothing to start from. The page is not reloaded until the panel's apply.
        const QStringList names = columnNames();
        if (names.isEmpty()) return;
        serverFilters_.append(std::make_shared<SqlColumnFilter>(SqlColumnFilter{names.first(), SqlFilterOp::eq, {}}));
        refresh();
    };
    // Offset 0, since changed filters give another set of rows in which the old offset means
    // nothing; the total is counted anew as well.
    panel.apply = [this] { reloadPage(true, 0); };
    panel.remove = [this](int index) {
        // An index outside the list is ignored. Removing a filter changes only the list; the rows
        // on screen stay until the next load.
        if (index < 0 || index >= serverFilters_.size()) return;
        serverFilters_.removeAt(index);
        refresh();
    };
    // Carries no data: the list given to the panel holds shared pointers to the very filter
    // objects kept here, so a refresh is enough to bring the count of active filters up to date.
    panel.changed = [this] { refresh(); };
    actions.select = [this](int row) {
        selectedRow_ = row;
        refresh();
    };
    bar.insert = [this] { insertRow(); };
    bar.edit = [this] { editSelected(); };
    bar.remove = [this] { deleteSelected(); };
    // Given to the grid only outside read-only mode.
    actions.activate = [this](int row) {
        // The selection is set first because editSelected() takes no row and is called for
        // whatever is selected.
        selectedRow_ = row;
        refresh();
        editSelected();
    };
    return new DataTab(std::move(actions), panes_);
}

design::ResizableSplit* DatabaseSessionView::split() const { return split_; }
RedisLayout* DatabaseSessionView::redisLayout() const { return redis_; }
DataTab* DatabaseSessionView::dataTab() const { return dataTab_; }
SqlTab* DatabaseSessionView::sqlTab() const { return sqlTab_; }
DbChromeBar* DatabaseSessionView::chromeBar() const { return chrome_; }
BusyBanner* DatabaseSessionView::busyBanner() const { return busyBanner_; }
ErrorBanner* DatabaseSessionView::errorBanner() const { return errorBanner_; }
QStackedWidget* DatabaseSessionView::tabPane() const { return panes_; }
TableSummaryBar* DatabaseSessionView::summaryBar() const { return summary_; }
StructurePane* DatabaseSessionView::structurePane() const { return structure_; }
PropsPane* DatabaseSessionView::propsPane() const { return props_; }

// Asked from the split each time and not cached, because the split builds the pane through a
// callback. Null for Redis, and whenever the leading pane is not an ObjectBrowser, so callers have
// to test it.
ObjectBrowser* DatabaseSessionView::browser() const {
    return split_ ? qobject_cast<ObjectBrowser*>(split_->leadingPane()) : nullptr;
}

// Root and table joined by a dot: "shop" and "orders" give "shop.orders". Empty while no table is
// selected.
QString DatabaseSessionView::title() const {
    if (!tree_.selectedTable) return {};
    return tree_.selectedRoot.value_or(QString()) + u'.' + *tree_.selectedTable;
}

void DatabaseSessionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget is shown again whenever it comes back into view; the flag keeps the default mode
    // and the first listing to the first time, so a mode the user chose later is not overwritten.
    if (started_) return;
    started_ = true;
    readOnly_ = container_.read(settingsProvider)->state().sqlReadOnlyDefault;
    refresh();
    loadRoots();
}

void DatabaseSessionView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), design::VirelPalette::of(this).background());
}

void DatabaseSessionView::setActive(bool active) {
    operation_.setActive(active);
    refreshBusy();
}

void DatabaseSessionView::setReadOnly(bool readOnly) {
    // Ignored while an operation runs, so the mode cannot change under a call that was started
    // with the other one.
    if (busy_) return;
    readOnly_ = readOnly;
    refresh();
}

void DatabaseSessionView::setTab(WorkTab tab) {
    tab_ = tab;
    refresh();
}

void DatabaseSessionView::clearError() {
    error_.reset();
    refresh();
}

// Pushes the whole state to whatever widgets exist. It starts no load, so it can follow any change
// of a member. The generation numbers tell the children whether rows or replies are new.
void DatabaseSessionView::refresh() {
    if (ObjectBrowser* b = browser()) b->present(tree_, busy_);
    if (chrome_) chrome_->present(readOnly_, busy_, title(), tab_);
    if (errorBanner_) {
        errorBanner_->setVisible(error_.has_value());
        if (error_) errorBanner_->setText(*error_);
    }
    if (panes_) panes_->setCurrentIndex(int(tab_));
    if (dataTab_) {
        DataTabState data;
        data.tableOpen = tree_.selectedTable.has_value();
        // Passed by address, not copied, so the rows are not duplicated on each refresh; the
        // pointer is good only as long as this view.
        data.page = &page_;
        data.pageGeneration = pageGeneration_;
        data.columnNames = columnNames();
        data.pkColumns = pkColumns();
        data.pageSize = pageSize_;
        data.busy = busy_;
        data.readOnly = readOnly_;
        data.selectedRow = selectedRow_;
        data.localFilter = localFilter_;
        data.smartFilterText = smartFilterText_;
        data.serverFilters = serverFilters_;
        data.filterPanelOpen = filterPanelOpen_;
        // Counts the filters that activeServerFilters() accepts for the current columns, which can
        // be fewer than the panel lists.
        data.activeFilters = int(activeFilters().size());
        dataTab_->present(data);
    }
    presentTableViews();
    if (redis_) {
        RedisLayoutState console;
        console.keys = tree_.roots;
        console.busy = busy_;
        console.command = redisText_;
        console.reply = &redisReply_;
        console.replyGeneration = replyGeneration_;
        redis_->present(console);
    }
    if (sqlTab_) sqlTab_->present(SqlTabState{sqlText_, &sqlResult_, sqlResultGeneration_, busy_});
    refreshBusy();
}

void DatabaseSessionView::presentTableViews() {
    const bool tableOpen = tree_.selectedTable.has_value();
    if (strip_) {
        // openTable() resets the metadata, so the summary disappears when another table is opened
        // and returns once its metadata has arrived.
        const bool shown = tableOpen && tableMeta_.has_value();
        if (shown) summary_->present(*tableMeta_, columns_);
        strip_->setVisible(shown);
    }
    if (structure_) structure_->present(tableOpen, columns_);
    if (props_) props_->present(tableOpen, tableMeta_, columns_);
}

// Also the callback given to operation_, so it touches only the banner; going through refresh()
// would present every pane again just to update the elapsed time.
void DatabaseSessionView::refreshBusy() {
    if (!busyBanner_) return;
    busyBanner_->setVisible(busy_);
    if (busy_) busyBanner_->present(operation_.label(), operation_.elapsed());
}

// Sets the message but does not show it: the callers end the operation afterwards, and that
// refreshes. It must therefore run before the ticket is ended. A cancellation is shown as a plain
// notice instead of the error's own text.
void DatabaseSessionView::showFailure(int number, const std::exception_ptr& error) {
    if (!operation_.isCurrentNumber(number)) return;
    error_ = DbOperation::isCancelledError(error) ? QStringLiteral("已取消") : errorText(error);
}

void DatabaseSessionView::endOperation(const DbOpTicket& op) {
    // Say load 4 is still out when load 5 begins: when 4 returns, its number is no longer current,
    // so busy_ stays set for 5.
    if (!operation_.isCurrentNumber(op.number)) return;
    operation_.end(op);
    busy_ = false;
    refresh();
}

void DatabaseSessionView::cancelBusy() {
    operation_.cancel();
    const SessionHandle h = handle();
    // Without a handle there is no connection to interrupt; the local state below is still reset.
    if (!isEmptySessionHandle(h)) {
        // Not awaited: the adapter drops its connection and reconnects once on its own.
        container_.read(sessionManagerProvider)->interruptHandle(h);
    }
    // Reset at once, without waiting for the cancelled coroutine to come back, so the screen is
    // usable again immediately.
    busy_ = false;
    error_ = QStringLiteral("已取消");
    refresh();
}

void DatabaseSessionView::refreshBrowser() {
    // With the listed tables forgotten, expandRoot() asks the server again instead of only
    // toggling. The open table and its page are left as they are.
    tree_.tablesByRoot.clear();
    tree_.expandedRoots.clear();
    loadRoots();
}

QCoro::Task<void> DatabaseSessionView::loadRoots() {
    // The view can be deleted while the coroutine is suspended, so this guard is tested after
    // every co_await, and first in the catch block, before any member is touched.
    QPointer<DatabaseSessionView> self(this);
    const DbOpTicket op = operation_.begin(QStringLiteral("加载"));
    busy_ = true;
    error_.reset();
    refresh();
    try {
        const SessionHandle h = handle();
        QCoro::Task<QStringList> listing = databaseListRoots(h, op.token);
        // The answer goes into a local first; assigned straight to tree_.roots it would be written
        // before the guard is checked.
        QStringList roots = co_await std::move(listing);
        if (!self) co_return;
        tree_.roots = std::move(roots);
    } catch (...) {
        if (!self) co_return;
        showFailure(op.number, std::current_exception());
    }
    endOperation(op);
}

// Takes the name by value: the coroutine outlives the callback's reference, and the name is needed
// again after the wait.
QCoro::Task<void> DatabaseSessionView::expandRoot(QString root) {
    if (tree_.tablesByRoot.contains(root)) {
        // A root whose tables are known is only toggled: remove() is true if it was expanded,
        // which collapses it, otherwise it is inserted. No call is made.
        if (!tree_.expandedRoots.remove(root)) tree_.expandedRoots.insert(root);
        refresh();
        co_return;
    }
    QPointer<DatabaseSessionView> self(this);
    const DbOpTicket op = operation_.begin(QStringLiteral("加载"));
    busy_ = true;
    error_.reset();
    tree_.loadingRoots.insert(root);
    tree_.expandedRoots.insert(root);
    refresh();
    try {
        const SessionHandle h = handle();
        QCoro::Task<QStringList> listing = databaseListTables(h, root, op.token);
        QStringList tables = co_await std::move(listing);
        if (!self) co_return;
        if (operation_.isCurrent(op)) tree_.tablesByRoot.insert(root, std::move(tables));
    } catch (...) {
        if (!self) co_return;
        // A failed listing collapses the root again. As no tables were stored for it, the next tap
        // asks the server once more.
        if (operation_.isCurrentNumber(op.number)) tree_.expandedRoots.remove(root);
        showFailure(op.number, std::current_exception());
    }
    // A superseded listing leaves the root expanded and spinning with no tables: the next tap lists it again.
    if (!operation_.isCurrentNumber(op.number)) co_return;
    // Does the work of endOperation() in place, so that the root stops loading before the single
    // refresh that shows the result.
    operation_.end(op);
    tree_.loadingRoots.remove(root);
    busy_ = false;
    refresh();
}

// Selection, filters and metadata of the previous table are dropped before the first wait.
// Columns, metadata and first page then arrive in turn, and the operation is checked again before
// each further step, so a cancelled or replaced opening asks for nothing more.
QCoro::Task<void> DatabaseSessionView::openTable(QString root, QString table) {
    QPointer<DatabaseSessionView> self(this);
    const DbOpTicket op = operation_.begin(table);
    tree_.selectedRoot = root;
    tree_.selectedTable = table;
    tab_ = WorkTab::data;
    selectedRow_.reset();
    error_.reset();
    busy_ = true;
    tableMeta_.reset();
    localFilter_.clear();
    serverFilters_.clear();
    smartFilterText_.clear();
    filterPanelOpen_ = false;
    try {
        // Each opening replaces the editor's text. The limit is a fixed 100 and does not follow
        // pageSize_.
        sqlText_ = QStringLiteral("SELECT * FROM ") +
                   databaseQualifiedName(isPg() ? DatabaseKind::postgres : DatabaseKind::mysql, root, table) +
                   QStringLiteral(" LIMIT 100;");
    } catch (const ArgumentError&) {
        // The adapters list only names that can be quoted; the editor keeps its text otherwise.
    }
    refresh();
    try {
        const SessionHandle h = handle();
        const DatabaseKind kind = databaseKindOf(h);
        // Thrown inside the try, so a session without a connection takes the same path as a failed
        // call: message shown, operation ended.
        if (kind == DatabaseKind::none) throw StateError(QStringLiteral("会话尚未就绪"));
        if (kind != DatabaseKind::redis) {
            // Both asked at once; the columns come first.
            QCoro::Task<QList<DbColumnMeta>> columnsCall = databaseListColumns(h, root, table, op.token);
            QCoro::Task<DbTableMeta> metaCall = databaseTableMeta(h, root, table, op.token);
            QList<DbColumnMeta> columns = co_await std::move(columnsCall);
            if (!self) co_return;
            columns_ = std::move(columns);
            if (operation_.isCurrent(op)) {
                DbTableMeta meta = co_await std::move(metaCall);
                if (!self) co_return;
                tableMeta_ = std::move(meta);
            }
            if (operation_.isCurrent(op)) {
                QStringList known;
                for (const DbColumnMeta& c : columns_) known.append(c.name);
                // The first page is asked for without a count, without filters and from offset 0,
                // so rows can show before a possibly slow count has finished.
                QCoro::Task<DbBrowsePage> browsing =
                    databaseBrowseTable(h, known, op.token, false, root, {}, pageSize_, 0, table);
                DbBrowsePage page = co_await std::move(browsing);
                if (!self) co_return;
                storePage(std::move(page));
                // Not awaited: the operation ends and busy_ clears while the count is still on its
                // way.
                if (operation_.isCurrent(op)) refreshTotalHint();
            }
        }
    } catch (...) {
        if (!self) co_return;
        const std::exception_ptr error = std::current_exception();
        // After a failed opening page_ would still hold rows of the table shown before, under the
        // new table's name, so it is emptied.
        if (operation_.isCurrentNumber(op.number) && !DbOperation::isCancelledError(error)) storePage(std::nullopt);
        showFailure(op.number, error);
    }
    endOperation(op);
}

// Loads store their result here, so the generation moves with each one, an empty result included.
// refreshTotalHint() writes page_ directly, because a total brings no new rows.
void DatabaseSessionView::storePage(std::optional<DbBrowsePage> page) {
    page_ = std::move(page);
    ++pageGeneration_;
    emit pageChanged();
}

QStringList DatabaseSessionView::columnNames() const {
    QStringList names;
    names.reserve(columns_.size());
    for (const DbColumnMeta& c : columns_) names.append(c.name);
    return names;
}

QSet<QString> DatabaseSessionView::pkColumns() const {
    QSet<QString> keys;
    for (const DbColumnMeta& c : columns_) {
        if (c.isPrimary()) keys.insert(c.name);
    }
    return keys;
}

QList<SqlColumnFilter> DatabaseSessionView::activeFilters() const {
    return activeServerFilters(serverFilters_, columnNames());
}

void DatabaseSessionView::setPageSize(int pageSize) {
    pageSize_ = pageSize;
    // Back to the start, because the old offset need not fit the new size: offset 150 with pages
    // of 50 lies in the middle of a page of 100.
    reloadPage(true, 0);
}

// Loads a page of the open table with the active filters; without an offset it stays where it is.
// A failure keeps the rows already shown, unlike in openTable(), since they belong to the same
// table.
QCoro::Task<void> DatabaseSessionView::reloadPage(bool count, std::optional<int> offset) {
    if (!tree_.selectedTable) co_return;
    QPointer<DatabaseSessionView> self(this);
    const DbOpTicket op = operation_.begin(count ? QStringLiteral("刷新") : QStringLiteral("加载"));
    busy_ = true;
    error_.reset();
    // The selection is a row number within the page being replaced, so it must not carry over to
    // the new rows.
    selectedRow_.reset();
    refresh();
    // An explicit 0 goes to the first page. With no offset given, a page at 200 is loaded again at
    // 200, and with no page yet the load starts at 0.
    const int at = offset.value_or(page_ ? page_->offset : 0);
    try {
        const SessionHandle h = handle();
        const DatabaseKind kind = databaseKindOf(h);
        if (kind == DatabaseKind::none) throw StateError(QStringLiteral("会话尚未就绪"));
        if (kind != DatabaseKind::redis) {
            QCoro::Task<DbBrowsePage> browsing =
                databaseBrowseTable(h, columnNames(), op.token, count, tree_.selectedRoot.value_or(QString()),
                                    activeFilters(), pageSize_, at, *tree_.selectedTable);
            DbBrowsePage page = co_await std::move(browsing);
            if (!self) co_return;
            storePage(std::move(page));
            // Needed only when this load did not count and the page came without a total;
            // otherwise the rows would be counted twice.
            if (operation_.isCurrent(op) && !count && !page_->total) refreshTotalHint();
        }
    } catch (...) {
        if (!self) co_return;
        showFailure(op.number, std::current_exception());
    }
    endOperation(op);
}

// Fetches the total for the page on screen in the background. It takes no ticket and never sets
// busy_, so the user can go on working meanwhile.
QCoro::Task<void> DatabaseSessionView::refreshTotalHint() {
    if (!tree_.selectedTable || !page_ || page_->total) co_return;
    QPointer<DatabaseSessionView> self(this);
    // Remembered before the wait to recognise the page afterwards: if the count was started at
    // generation 7 and the user has paged on to 8, the answer is dropped.
    const quint64 generation = pageGeneration_;
    const std::optional<QString> root = tree_.selectedRoot;
    const QString table = *tree_.selectedTable;
    // Its own token, which nothing cancels: a newer operation does not stop the count.
    const QueryCancelToken own;
    try {
        const SessionHandle h = handle();
        // Only the total of the answer is used, so a single row is requested.
        QCoro::Task<DbBrowsePage> counting = databaseBrowseTable(h, columnNames(), own, true, root.value_or(QString()),
                                                                 activeFilters(), 1, page_->offset, table);
        const DbBrowsePage counted = co_await std::move(counting);
        if (!self || !counted.total) co_return;
        if (tree_.selectedRoot != root || tree_.selectedTable != table) co_return;
        // Only the page it counted, and only once: a page stored since (another filter, another offset) keeps
        // its own total or the hint that follows it.
        if (pageGeneration_ != generation || !page_ || page_->total) co_return;
        // The generation stays the same, so the range text gets its total while the grid keeps its
        // rows.
        page_ = page_->copyWith(counted.total);
        emit pageChanged();
        refresh();
    } catch (...) {
        // A count that fails leaves the page without a total; nothing is shown.
    }
}

void DatabaseSessionView::setRedisText(const QString& text) {
    redisText_ = text;
    refresh();
}

QCoro::Task<void> DatabaseSessionView::runRedis() {
    // The line is planned once, and these words are both shown for confirmation and sent. Editing
    // the field while the dialog is open does not change what runs.
    const RedisLinePlan plan = planRedisLine(redisText_, readOnly_);
    if (plan.step == RedisLineStep::nothing) co_return;
    if (plan.step == RedisLineStep::readOnly) {
        error_ = QStringLiteral("只读模式");
        refresh();
        co_return;
    }
    QPointer<DatabaseSessionView> self(this);
    if (plan.step == RedisLineStep::confirm) {
        // Asked before a ticket is taken, so no operation counts as running while the dialog
        // waits. Declining leaves the screen unchanged.
        QCoro::Task<bool> asking = RunConfirmDialog::ask(QPointer<QWidget>(this), plan.words.join(u' '));
        const bool yes = co_await std::move(asking);
        if (!self || !yes) co_return;
    }
    const DbOpTicket op = operation_.begin(QStringLiteral("Redis"));
    busy_ = true;
    error_.reset();
    refresh();
    try {
        const SessionHandle h = handle();
        if (databaseKindOf(h) != DatabaseKind::redis) {
            // Nothing is sent to a handle of another kind; the message appears with the refresh in
            // endOperation().
            error_ = QStringLiteral("Redis 会话句柄无效");
        } else {
            // The guard's answers were taken above: a dangerous command goes only after its confirmation, a
            // writing one only outside read-only mode.
            QCoro::Task<QVariant> sending = databaseRedisCommand(h, plan.words, plan.dangerous, !readOnly_, op.token);
            QVariant reply = co_await std::move(sending);
            if (!self) co_return;
            if (operation_.isCurrent(op)) {
                redisReply_ = std::move(reply);
                // Moves on with every stored reply, so the layout can tell a new reply from a
                // repeated refresh even if its content is the same.
                ++replyGeneration_;
            }
        }
    } catch (...) {
        if (!self) co_return;
        showFailure(op.number, std::current_exception());
    }
    endOperation(op);
}

void DatabaseSessionView::applySmartFilterLine() {
    const std::optional<SqlColumnFilter> parsed = SqlFilterParser::tryParse(smartFilterText_, columnNames());
    // A line that cannot be parsed against the table's columns stays in the field for correction,
    // and neither the filters nor the page change.
    if (!parsed) {
        error_ = QStringLiteral("筛选无法解析");
        refresh();
        return;
    }
    error_.reset();
    serverFilters_.append(std::make_shared<SqlColumnFilter>(*parsed));
    smartFilterText_.clear();
    // Opening the panel shows the filter that has just left the one-line field.
    filterPanelOpen_ = true;
    // reloadPage() returns before its own refresh when no table is open, so the changed state is
    // presented here first.
    refresh();
    reloadPage(true, 0);
}

void DatabaseSessionView::clearServerFilters() {
    serverFilters_.clear();
    smartFilterText_.clear();
    refresh();
    // Without the filters there are usually more rows, so the total is counted again and paging
    // starts at 0.
    reloadPage(true, 0);
}

void DatabaseSessionView::copyPage() {
    if (!page_ || page_->rows.isEmpty()) return;
    // Copies all rows of the loaded page, including those that the page filter hides from the
    // grid.
    QGuiApplication::clipboard()->setText(ExportLimits::formatGrid(page_->columns, page_->rows));
    design::showNotice(this, QStringLiteral("已复制"), design::VirelColorRole::surface,
                       std::chrono::milliseconds(1000));
}

}  // namespace virel
