#pragma once

#include "app/features/database/row_changes.h"
#include "virel_design/src/controls/virel_dialog_shell.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QLineEdit;

namespace virel {

namespace design {
class VirelDialogActions;
}

// The row editor, "编辑行" or "插入行": per column a field labelled "<name>" or "<name> (PK)" with the
// column's type under it, each starting with its initial text (a read-only field keeps it as it is), and the
// note "空字符串将写入空值（NULL）。自动增量主键可留空。" at the end; "取消" and the filled "保存". The body is 420
// wide and scrolls.
class RowEditorDialog : public design::VirelDialogShell {
    Q_OBJECT
  public:
    static constexpr int kBodyWidth = 420;

    RowEditorDialog(const QString& title, QList<RowField> fields, QWidget* parent);

    const QList<RowField>& fields() const { return fields_; }
    QLineEdit* field(int i) const { return edits_.value(i); }
    QAbstractButton* cancelButton() const;
    QAbstractButton* saveButton() const;

    // Shows the dialog over the parent's window behind a dimmed cover (a tap beside it does nothing, so that
    // nothing typed is lost by a stray click) and completes with the fields' texts on "保存", or nothing when
    // cancelled or taken down first (the parent went away, the vault locked).
    static QCoro::Task<std::optional<QStringList>> ask(QWidget* parent, QString title, QList<RowField> fields);

  signals:
    // Once, right before the dialog closes with "保存".
    void saved(const QStringList& texts);

  private:
    void save();

    QList<RowField> fields_;
    QList<QLineEdit*> edits_;
    design::VirelDialogActions* actions_;
};

}  // namespace virel
