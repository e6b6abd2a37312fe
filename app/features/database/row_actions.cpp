// The row writes of the database screen's data tab: insert, edit and delete of one row, addressed by its
// primary key. They start no operation: they set the screen busy themselves, write without a token, and reload
// the page afterwards with an operation of its own.

#include "app/core/errors/virel_exception.h"
#include "app/features/database/database_session_view.h"
#include "app/features/database/row_changes.h"
#include "app/features/database/row_editor_dialog.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/question_dialog.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QVBoxLayout>

namespace virel {
namespace {

// "删除选中行？": the key of the row it deletes under "按主键删除一行：", and "删除" in the danger colour.
class RowDeleteQuestion : public design::QuestionDialog {
  public:
    // Expects the key of the row about to be deleted; the dialog only asks, and the caller deletes
    // after an accepted answer.
    RowDeleteQuestion(const RowKey& key, QWidget* parent)
        : design::QuestionDialog(QStringLiteral("删除选中行？"), QStringLiteral("删除"), parent) {
        setObjectName(QStringLiteral("rowDeleteDialog"));
        // A label paints the key's values as plain text, whatever they hold.
        auto* label = new design::VirelLabel(QStringLiteral("按主键删除一行：\n") + key.text(),
                                             design::interfaceFont(13), design::VirelColorRole::textSecondary, body());
        label->setObjectName(QStringLiteral("rowDeleteText"));
        label->setWordWrap(true);
        content()->addWidget(label);
    }
};

// A write that reaches no row failed: its row was deleted or re-keyed in another session since the page was read.
void requireRowTouched(qint64 affected) {
    // Thrown inside writeRow's try block, so it ends up in error_ behind the failure text, and the
    // page is not reloaded.
    if (affected == 0) throw StateError(QStringLiteral("0 行受影响"));
}

}  // namespace

// Reports the refusal itself, so callers simply return when it gives false.
bool DatabaseSessionView::ensureWritable() {
    if (!readOnly_) return true;
    error_ = QStringLiteral("只读模式");
    refresh();
    return false;
}

std::optional<DbCellRow> DatabaseSessionView::selectedShownRow() const {
    // A row is returned only when a page is loaded and a table selected; editSelected and
    // deleteSelected rely on this when they dereference page_ and tree_.selectedTable.
    if (!page_ || !selectedRow_ || !tree_.selectedTable) return std::nullopt;
    // The index counts the rows the page filter keeps, as the grid shows them.
    const DbCellRows shown = pageFilteredRows(page_->rows, localFilter_);
    // The filter can leave fewer rows than the index counts: index 5 with three rows kept selects
    // nothing.
    if (*selectedRow_ < 0 || *selectedRow_ >= shown.size()) return std::nullopt;
    return shown[*selectedRow_];
}

QCoro::Task<void> DatabaseSessionView::editSelected() {
    if (!ensureWritable()) co_return;
    const std::optional<DbCellRow> row = selectedShownRow();
    if (!row) co_return;
    const std::optional<RowKey> key = rowPrimaryKey(columns_, page_->columns, *row);
    if (!key) {
        error_ = QStringLiteral("无主键，请用 SQL 编辑");
        refresh();
        co_return;
    }
    QPointer<DatabaseSessionView> self(this);
    // Fields, table and offset are copied before the dialog is awaited, so the write is addressed
    // to the table the row came from and does not depend on what page_ and tree_ hold afterwards.
    const QList<RowField> fields = rowEditFields(columns_, page_->columns, *row);
    const QString root = tree_.selectedRoot.value_or(QString()), table = *tree_.selectedTable;
    const int offset = page_->offset;
    QCoro::Task<std::optional<QStringList>> asking = RowEditorDialog::ask(this, QStringLiteral("编辑行"), fields);
    const std::optional<QStringList> texts = co_await std::move(asking);
    // The view may have been destroyed during the wait, so self is tested before any member is
    // used. No texts means that the dialog gave no answer.
    if (!self || !texts) co_return;
    const QVariantMap changes = rowEditChanges(fields, *texts);
    // Nothing was changed, so there is no write, no busy state and no reload.
    if (changes.isEmpty()) co_return;
    const SessionHandle h = handle();
    // The edit must reach a row (true) and reloads the page at its old offset. It passes false for
    // count, as an edit leaves the number of rows alone; insert and delete pass true.
    QCoro::Task<void> writing = writeRow(
        [h, root, table, keys = key->map(), changes] { return databaseUpdateRow(h, root, table, keys, changes); }, true,
        QStringLiteral("更新失败："), false, offset);
    co_await std::move(writing);
}

QCoro::Task<void> DatabaseSessionView::deleteSelected() {
    if (!ensureWritable()) co_return;
    const std::optional<DbCellRow> row = selectedShownRow();
    if (!row) co_return;
    const std::optional<RowKey> key = rowPrimaryKey(columns_, page_->columns, *row);
    if (!key) {
        error_ = QStringLiteral("无主键，请用 SQL 删除");
        refresh();
        co_return;
    }
    QPointer<DatabaseSessionView> self(this);
    const QString root = tree_.selectedRoot.value_or(QString()), table = *tree_.selectedTable;
    const int offset = page_->offset;
    auto* dialog = new RowDeleteQuestion(*key, window());
    // The dialog belongs to the window, not to this view, and can outlive it. Rejecting it when
    // the view goes ends the wait, and the test of self below then leaves without touching the
    // view.
    connect(this, &QObject::destroyed, dialog, &QDialog::reject);
    QCoro::Task<std::optional<int>> asking = design::showModal(dialog, design::OutsideTap::dismiss);
    const std::optional<int> answer = co_await std::move(asking);
    // Only an accepted dialog deletes; a dismissed one, or any other result, leaves the row.
    if (!self || !answer || *answer != QDialog::Accepted) co_return;
    const SessionHandle h = handle();
    QCoro::Task<void> writing =
        writeRow([h, root, table, keys = key->map()] { return databaseDeleteRow(h, root, table, keys); }, true,
                 QStringLiteral("删除失败："), true, offset);
    co_await std::move(writing);
}

QCoro::Task<void> DatabaseSessionView::insertRow() {
    // Unlike edit and delete, an insert needs neither a selected row nor a primary key, only a
    // table whose columns are known.
    if (!ensureWritable() || !tree_.selectedTable || columns_.isEmpty()) co_return;
    QPointer<DatabaseSessionView> self(this);
    const QList<RowField> fields = rowInsertFields(columns_);
    const QString root = tree_.selectedRoot.value_or(QString()), table = *tree_.selectedTable;
    QCoro::Task<std::optional<QStringList>> asking = RowEditorDialog::ask(this, QStringLiteral("插入行"), fields);
    const std::optional<QStringList> texts = co_await std::move(asking);
    if (!self || !texts) co_return;
    const SessionHandle h = handle();
    // The number of affected rows is not checked here (false), and the reload starts at offset 0
    // rather than at the page that was shown.
    QCoro::Task<void> writing =
        writeRow([h, root, table,
                  values = rowInsertValues(fields, *texts)] { return databaseInsertRow(h, root, table, values); },
                 false, QStringLiteral("插入失败："), true, 0);
    co_await std::move(writing);
}

// Runs one write and the reload after it, for all three actions. The function is taken by value,
// so it and the values it captured live in this coroutine's frame until the write has finished.
QCoro::Task<void> DatabaseSessionView::writeRow(std::function<QCoro::Task<qint64>()> write, bool oneRow,
                                                QString failure, bool count, int offset) {
    QPointer<DatabaseSessionView> self(this);
    // Set and shown before the first wait, so the screen is busy for the whole of the write and
    // the reload.
    busy_ = true;
    refresh();
    try {
        QCoro::Task<qint64> writing = write();
        const qint64 affected = co_await std::move(writing);
        if (!self) co_return;
        // Checked before the reload, so a write that reached no row is reported as a failure and
        // the shown page stays.
        if (oneRow) requireRowTouched(affected);
        QCoro::Task<void> reloading = reloadPage(count, offset);
        co_await std::move(reloading);
    } catch (...) {
        if (!self) co_return;
        // Turning the exception into error_ here lets the code below run after a failure too.
        error_ = failure + errorText(std::current_exception());
    }
    // Tested again because the reload was another wait. Success and failure meet here, so a failed
    // write does not leave the screen busy, and one refresh shows both the idle state and the
    // error.
    if (!self) co_return;
    busy_ = false;
    refresh();
}

}  // namespace virel
