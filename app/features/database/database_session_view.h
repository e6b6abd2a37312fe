#pragma once

#include "app/application/database/database_calls.h"
#include "app/application/sessions/live_session.h"
#include "app/features/database/db_operation.h"
#include "app/features/database/object_tree_model.h"
#include "app/features/database/work_tab.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QStackedWidget;

namespace virel {

class BusyBanner;
class DbChromeBar;
class ErrorBanner;
class ObjectBrowser;
class ProviderContainer;
namespace design {
class ResizableSplit;
}

// The working screen of a ready PostgreSQL, MySQL or Redis session. For PostgreSQL and MySQL: the object
// browser beside the workspace (chrome bar, busy and error banners, the selected tab's pane). Every listing and
// table opening runs as one operation of DbOperation: a newer one or "停止" supersedes it, and a superseded
// operation touches neither the busy flag nor the error. A Redis session is an empty surface for now.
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
    // The count of the shown page's rows, fetched beside the page; the data tab fills it in.
    QCoro::Task<void> refreshTotalHint();
    // The browser's refresh: every table list and expansion forgotten, the roots listed again.
    void refreshBrowser();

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
    // The SQL editor's and the Redis command line's text.
    const QString& sqlText() const { return sqlText_; }
    const QString& redisText() const { return redisText_; }
    // "<root>.<table>" of the open table, or empty.
    QString title() const;
    bool isBrowserCollapsed() const { return browserCollapsed_; }

    // Null on a Redis session; the browser also while collapsed.
    design::ResizableSplit* split() const;
    ObjectBrowser* browser() const;
    DbChromeBar* chromeBar() const;
    BusyBanner* busyBanner() const;
    ErrorBanner* errorBanner() const;
    // Where the table summary goes, and the tabs' panes (data, structure, props, sql).
    QWidget* stripSlot() const { return strip_; }
    QStackedWidget* tabPane() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool isPg() const { return session_ && session_->kind == SessionKind::postgres; }
    bool isMysql() const { return session_ && session_->kind == SessionKind::mysql; }
    bool isRedis() const { return session_ && session_->kind == SessionKind::redis; }
    SessionHandle handle() const { return session_ ? session_->handle : SessionHandle{}; }
    void buildFrame();
    QWidget* buildBrowser();
    QWidget* buildWorkspace();
    void refresh();
    void refreshBusy();
    // The failure of the operation with this number, shown unless the operation is no longer current.
    void showFailure(int number, const std::exception_ptr& error);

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
    int pageSize_ = kDefaultPageSize;
    std::optional<int> selectedRow_;
    QString sqlText_ = QStringLiteral("SELECT 1;");
    QString redisText_ = QStringLiteral("PING");
    QString localFilter_;
    QString smartFilterText_;
    QList<SqlColumnFilter> serverFilters_;
    bool filterPanelOpen_ = false;
    bool browserCollapsed_ = false;

    QPointer<design::ResizableSplit> split_;
    QPointer<DbChromeBar> chrome_;
    QPointer<BusyBanner> busyBanner_;
    QPointer<ErrorBanner> errorBanner_;
    QPointer<QWidget> strip_;
    QPointer<QStackedWidget> panes_;
};

}  // namespace virel
