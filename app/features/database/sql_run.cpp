// The SQL tab's actions on the database screen: the statement run under the operation protocol (a dangerous
// one refused in read-only mode and confirmed otherwise), the template chips, paste and the copy of a result.

#include "app/core/results/export_limits.h"
#include "app/core/settings/settings_providers.h"
#include "app/core/sql/sql_guard.h"
#include "app/features/database/database_session_view.h"
#include "app/features/database/run_confirm_dialog.h"
#include "app/features/database/sql_tab.h"
#include "virel_design/src/controls/notice_area.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStackedWidget>

#include <algorithm>

namespace virel {

// The callbacks capture this view, so the tab must not be used after it. Typed text goes straight
// into sqlText_ without a refresh, since the editor already shows it.
SqlTab* DatabaseSessionView::buildSqlTab() {
    SqlTab::Actions actions;
    actions.applyTemplate = [this](SqlTemplateKind kind) { applySqlTemplate(kind); };
    actions.paste = [this] { pasteSql(); };
    actions.copy = [this] { copyResult(); };
    actions.run = [this] { runSql(); };
    actions.textChanged = [this](const QString& text) { sqlText_ = text; };
    return new SqlTab(std::move(actions), panes_);
}

// Assigning sqlResult_ without raising the generation would leave SqlTab::present showing the old
// rows.
void DatabaseSessionView::storeSqlResult(std::optional<VirelQueryResult> result) {
    sqlResult_ = std::move(result);
    ++sqlResultGeneration_;
}

QCoro::Task<void> DatabaseSessionView::runSql() {
    // This copy is what gets checked, confirmed and run, so edits to sqlText_ during the waits
    // don't change the statement.
    const QString sql = sqlText_.trimmed();
    if (sql.isEmpty()) co_return;
    // Read once so that the check below and the query use the same mode.
    const bool readOnly = readOnly_;
    const bool dangerous = SqlGuard::isDangerous(sql, isPg() ? SqlDialect::postgres : SqlDialect::mysql);
    if (readOnly && dangerous) {
        error_ = QStringLiteral("只读模式");
        refresh();
        co_return;
    }
    // The view can be destroyed during either wait; after each one, self is tested before a member
    // is touched.
    QPointer<DatabaseSessionView> self(this);
    if (dangerous) {
        QCoro::Task<bool> asking = RunConfirmDialog::ask(this, sql);
        const bool yes = co_await std::move(asking);
        if (!self || !yes) co_return;
    }
    // The operation begins only after the confirmation, so answering no leaves nothing to end and
    // the last result in place.
    const DbOpTicket op = operation_.begin(QStringLiteral("SQL"));
    busy_ = true;
    error_.reset();
    tab_ = WorkTab::sql;
    refresh();
    // Read at every run: the settings may have changed since the last one.
    const int maxRows = std::clamp(container_.read(settingsProvider)->state().queryMaxRows, 1, 5000);
    try {
        const SessionHandle h = handle();
        const DatabaseKind kind = databaseKindOf(h);
        if (kind == DatabaseKind::postgres || kind == DatabaseKind::mysql) {
            // maxRows lies between 1 and 5000 here: a setting of 0 gives 1, and 9000 gives 5000.
            QCoro::Task<VirelQueryResult> running = databaseQuery(h, sql, op.token, maxRows, readOnly);
            VirelQueryResult result = co_await std::move(running);
            if (!self) co_return;
            // A result arriving after another operation has taken over is dropped, so it can't
            // replace newer state.
            if (operation_.isCurrent(op)) storeSqlResult(std::move(result));
        }
    } catch (...) {
        // Nothing of the view may be used once it is gone, so even the error is dropped.
        if (!self) co_return;
        const std::exception_ptr error = std::current_exception();
        // A stopped run keeps the last result; any other failure clears it.
        if (operation_.isCurrentNumber(op.number) && !DbOperation::isCancelledError(error)) {
            storeSqlResult(std::nullopt);
        }
        showFailure(op.number, error);
    }
    // Success and failure both arrive here, as does a database kind that ran no query; only a
    // destroyed view skips it.
    endOperation(op);
}

void DatabaseSessionView::applySqlTemplate(SqlTemplateKind kind) {
    if (!tree_.selectedTable) {
        error_ = QStringLiteral("请先选择表");
        refresh();
        return;
    }
    const std::optional<QString> text = sqlTemplateText(kind, isPg() ? DatabaseKind::postgres : DatabaseKind::mysql,
                                                        tree_.selectedRoot.value_or(QString()), *tree_.selectedTable);
    // Without a template text the editor's text stays, but the SQL tab is still opened.
    if (text) sqlText_ = *text;
    tab_ = WorkTab::sql;
    refresh();
}

void DatabaseSessionView::pasteSql() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    // The clipboard replaces the whole statement; it isn't inserted at the cursor.
    sqlText_ = text;
    refresh();
}

void DatabaseSessionView::copyResult() {
    if (!sqlResult_ || sqlResult_->rows.isEmpty()) return;
    // All stored rows are passed on, not just those in the grid: with 800 rows the grid shows 500,
    // while formatGrid receives 800.
    QGuiApplication::clipboard()->setText(ExportLimits::formatGrid(sqlResult_->columns, sqlResult_->rows));
    design::showNotice(this, QStringLiteral("已复制"), design::VirelColorRole::surface,
                       std::chrono::milliseconds(1000));
}

}  // namespace virel
