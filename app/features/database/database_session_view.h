#pragma once

#include "app/application/database/database_calls.h"
#include "app/application/sessions/live_session.h"
#include "app/features/database/db_operation.h"
#include "app/features/database/object_tree_model.h"
#include "app/features/database/page_filters.h"
#include "app/features/database/sql_templates.h"
#include "app/features/database/work_tab.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace virel {

class BusyBanner;
class DataTab;
class DbChromeBar;
class ErrorBanner;
class ObjectBrowser;
class PropsPane;
class ProviderContainer;
class RedisLayout;
class StructurePane;
class TableSummaryBar;
class SqlTab;
namespace design {
class ResizableSplit;
}

// The working screen of a ready PostgreSQL, MySQL or Redis session. For PostgreSQL and MySQL: the object
// browser beside the workspace (chrome bar, busy and error banners, the selected tab's pane). Every listing,
// table opening and page load runs as one operation of DbOperation: a newer one or "停止" supersedes it, and a
// superseded operation touches neither the busy flag nor the error. A Redis session shows its keys beside a
// one-line command console instead (RedisLayout), with no chrome bar.
//
// The handle is read from the session at every step, so a session that lost its adapter fails with
// "Bad state: 会话尚未就绪". The screen never closes the adapter: the session manager owns it. Destroying the
// screen cancels its operation's token and interrupts nothing.
class DatabaseSessionView : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kBrowserWidth = 260;
    static constexpr double kBrowserMin = 180;
    static constexpr double kBrowserMax = 420;
    static constexpr int kDefaultPageSize = 100;

    struct Options {
        // The busy ticker's timers and the time it reads; Qt's and the steady clock when empty.
        DbOperation::Clock clock;
    };

    DatabaseSessionView(ProviderContainer& container, std::shared_ptr<const LiveSession> session, bool active,
                        QWidget* parent = nullptr, Options options = {});
    ~DatabaseSessionView() override;

    void setActive(bool active);
    bool isActive() const { return operation_.isActive(); }
    const std::shared_ptr<const LiveSession>& session() const { return session_; }

    // The screen's operations (public for the browser, the chrome and tests).
    QCoro::Task<void> loadRoots();
    QCoro::Task<void> expandRoot(QString root);
    QCoro::Task<void> openTable(QString root, QString table);
    // The stop button: the running operation is dropped and the connection interrupted (not awaited).
    void cancelBusy();
    // The data tab's page load: the given offset, else the shown page's, else 0; with count the total comes
    // with the page, without it the count hint follows. A failed load leaves the shown page.
    QCoro::Task<void> reloadPage(bool count = false, std::optional<int> offset = std::nullopt);
    // The count hint: the total of the shown page's rows under the same filters, fetched beside the page with a
    // token of its own that nothing cancels, never busy, its errors never shown. It fills in the total only of
    // the page it was started for, and only while that page has none: a hint that returns after another page
    // was stored (another filter, another offset) is dropped.
    QCoro::Task<void> refreshTotalHint();
    // The Redis console's line: nothing for a blank line, "只读模式" for a writing command in read-only mode,
    // "确认执行" before a dangerous one, then the command as operation "Redis"; its reply replaces the last one, an
    // error keeps it.
    QCoro::Task<void> runRedis();
    void setRedisText(const QString& text);
    // The last Redis reply (a null value for nil).
    const std::optional<QVariant>& redisReply() const { return redisReply_; }
    // The one-line filter: parsed into a filter row and loaded from the first row, or "筛选无法解析".
    void applySmartFilterLine();
    // Every filter row and the one-line filter emptied, loaded from the first row with a count.
    void clearServerFilters();
    // The whole page (not only what the page filter keeps) on the clipboard as tab-separated text; "已复制".
    void copyPage();
    void setPageSize(int pageSize);
    // The row writes (row_actions.cpp), refused with "只读模式" in read-only mode. Edit and delete address the
    // selected row of those the page filter keeps by its primary key ("无主键，请用 SQL 编辑" / "… 删除" when the
    // table has none or the page lacks a key column); an edit writes only the fields the user changed, and a
    // write that reaches no row fails with "0 行受影响". The page reloads after each: an edit at the same
    // offset without count, a delete at the same offset with count, an insert from the first row with count.
    QCoro::Task<void> editSelected();
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> insertRow();
    // The browser's refresh: every table list and expansion forgotten, the roots listed again.
    void refreshBrowser();
    // The SQL tab (sql_run.cpp). A run classifies the editor's trimmed text: a dangerous statement is refused
    // in read-only mode ("只读模式", nothing sent) and otherwise runs only after "确认执行"; any other runs at
    // once, in read-only mode inside the adapter's read-only transaction. It is the operation "SQL", at most
    // queryMaxRows (clamped to 1..5000) rows; a failure clears the result, a stop keeps it.
    QCoro::Task<void> runSql();
    // The chip's statement for the open table into the editor, not run; "请先选择表" without one.
    void applySqlTemplate(SqlTemplateKind kind);
    // The clipboard's text in place of the editor's, when there is some.
    void pasteSql();
    // The whole result (not only what the grid shows) through ExportLimits::formatGrid; "已复制".
    void copyResult();
    const std::optional<VirelQueryResult>& sqlResult() const { return sqlResult_; }

    bool isBusy() const { return busy_; }
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    const std::optional<QString>& error() const { return error_; }
    void clearError();
    WorkTab tab() const { return tab_; }
    void setTab(WorkTab tab);
    const DbOperation& operation() const { return operation_; }
    const ObjectTreeState& tree() const { return tree_; }
    const QList<DbColumnMeta>& columns() const { return columns_; }
    const std::optional<DbTableMeta>& tableMeta() const { return tableMeta_; }
    const std::optional<DbBrowsePage>& page() const { return page_; }
    int pageSize() const { return pageSize_; }
    const std::optional<int>& selectedRow() const { return selectedRow_; }
    // The open table's column names and those of its primary key.
    QStringList columnNames() const;
    QSet<QString> pkColumns() const;
    // The page filter (trimmed, lower-cased), the one-line filter's text, the filter rows and those of them a
    // load uses.
    const QString& localFilter() const { return localFilter_; }
    const QString& smartFilterText() const { return smartFilterText_; }
    const ServerFilters& serverFilters() const { return serverFilters_; }
    QList<SqlColumnFilter> activeFilters() const;
    bool isFilterPanelOpen() const { return filterPanelOpen_; }
    // The SQL editor's and the Redis command line's text.
    const QString& sqlText() const { return sqlText_; }
    const QString& redisText() const { return redisText_; }
    // "<root>.<table>" of the open table, or empty.
    QString title() const;
    bool isBrowserCollapsed() const { return browserCollapsed_; }

    // Only on a Redis session.
    RedisLayout* redisLayout() const;
    // Null on a Redis session; the browser also while collapsed.
    design::ResizableSplit* split() const;
    ObjectBrowser* browser() const;
    DbChromeBar* chromeBar() const;
    BusyBanner* busyBanner() const;
    ErrorBanner* errorBanner() const;
    DataTab* dataTab() const;
    SqlTab* sqlTab() const;
    // Where the table summary goes, and the tabs' panes (data, structure, props, sql).
    QWidget* stripSlot() const { return strip_; }
    QStackedWidget* tabPane() const;
    TableSummaryBar* summaryBar() const;
    StructurePane* structurePane() const;
    PropsPane* propsPane() const;

  signals:
    // The shown page was replaced: a load stored one, the count hint filled in its total, or it was cleared.
    void pageChanged();

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool isPg() const { return session_ && session_->kind == SessionKind::postgres; }
    bool isMysql() const { return session_ && session_->kind == SessionKind::mysql; }
    bool isRedis() const { return session_ && session_->kind == SessionKind::redis; }
    SessionHandle handle() const { return session_ ? session_->handle : SessionHandle{}; }
    void buildFrame();
    // "只读模式" in read-only mode, else true.
    bool ensureWritable();
    // The selected row among those the page filter keeps.
    std::optional<DbCellRow> selectedShownRow() const;
    // A row write with the screen busy, outside the operation protocol: with oneRow a write that reached no row
    // fails; then the page reloads (count, offset). A failure shows as failure + its text.
    QCoro::Task<void> writeRow(std::function<QCoro::Task<qint64>()> write, bool oneRow, QString failure, bool count,
                               int offset);
    DataTab* buildDataTab();
    SqlTab* buildSqlTab();
    // Stores the result of a run (or none) for the SQL tab.
    void storeSqlResult(std::optional<VirelQueryResult> result);
    // Stores a page a load returned (or none), so that a count hint started for an older one is dropped.
    void storePage(std::optional<DbBrowsePage> page);
    QWidget* buildBrowser();
    QWidget* buildWorkspace();
    QWidget* buildRedis();
    void refresh();
    void refreshBusy();
    // The summary strip, the structure and the properties tab, from what opening the table loaded.
    void presentTableViews();
    // The failure of the operation with this number, shown unless the operation is no longer current.
    void showFailure(int number, const std::exception_ptr& error);
    // The protocol's last step: only while the operation is current, the ticker stops and the screen is idle.
    void endOperation(const DbOpTicket& op);

    ProviderContainer& container_;
    std::shared_ptr<const LiveSession> session_;
    DbOperation operation_;
    bool started_ = false;

    bool busy_ = false;
    bool readOnly_ = true;
    std::optional<QString> error_;
    WorkTab tab_ = WorkTab::data;
    ObjectTreeState tree_;
    QList<DbColumnMeta> columns_;
    std::optional<DbTableMeta> tableMeta_;
    std::optional<DbBrowsePage> page_;
    quint64 pageGeneration_ = 0;
    int pageSize_ = kDefaultPageSize;
    std::optional<int> selectedRow_;
    QString sqlText_ = QStringLiteral("SELECT 1;");
    QString redisText_ = QStringLiteral("PING");
    std::optional<QVariant> redisReply_;
    quint64 replyGeneration_ = 0;
    std::optional<VirelQueryResult> sqlResult_;
    quint64 sqlResultGeneration_ = 0;
    QString localFilter_;
    QString smartFilterText_;
    ServerFilters serverFilters_;
    bool filterPanelOpen_ = false;
    bool browserCollapsed_ = false;

    QPointer<design::ResizableSplit> split_;
    QPointer<DbChromeBar> chrome_;
    QPointer<BusyBanner> busyBanner_;
    QPointer<ErrorBanner> errorBanner_;
    QPointer<QWidget> strip_;
    QPointer<QStackedWidget> panes_;
    QPointer<DataTab> dataTab_;
    QPointer<RedisLayout> redis_;
    QPointer<TableSummaryBar> summary_;
    QPointer<StructurePane> structure_;
    QPointer<PropsPane> props_;
    QPointer<SqlTab> sqlTab_;
};

}  // namespace virel
