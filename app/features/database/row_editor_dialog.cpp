/*
 * Builds a form with one line edit per row field and hands the typed texts back to a waiting
 * coroutine. The constructor fills the scroll body and the footer; ask() shows the dialog modally
 * and waits. Saving emits the texts first and closes second, so ask() already holds them when it
 * resumes. Fields, edits and texts share one index order, which lets the caller match the answer
 * to its own field list.
 */
#include "app/features/database/row_editor_dialog.h"

#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/virel_dialog_actions.h"
#include "virel_design/src/controls/virel_dialog_scroll_body.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace virel {
namespace {

QWidget* footerFor(design::VirelDialogActions* actions) {
    auto* footer = new QWidget;
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(16, 8, 16, 12);
    column->addWidget(actions);
    return footer;
}

}  // namespace

// The shell gets an empty scroll body, which is filled once the form is complete. Its width is 420
// + 32 = 452, the 32 being the form's side margins of 16 each.
RowEditorDialog::RowEditorDialog(const QString& title, QList<RowField> fields, QWidget* parent)
    : VirelDialogShell(title, new design::VirelDialogScrollBody, nullptr, nullptr, kBodyWidth + 32, parent),
      fields_(std::move(fields)) {
    setObjectName(QStringLiteral("rowEditorDialog"));
    using design::VirelColorRole;
    using design::VirelLabel;
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("rowEditorForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(0);
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        const RowField& f = fields_[i];
        const QString label = f.column.isPrimary() ? f.column.name + QStringLiteral(" (PK)") : f.column.name;
        // Labels paint names as plain text, whatever they hold.
        column->addWidget(new VirelLabel(label, design::monoFont(12), VirelColorRole::textSecondary, form));
        column->addSpacing(4);
        auto* edit = new QLineEdit(form);
        edit->setObjectName(QStringLiteral("rowField_") + QString::number(i));
        edit->setFont(design::monoFont(12));
        edit->setMinimumHeight(32);
        edit->setText(f.initial);
        // setText leaves the cursor at the end, which would scroll a long value to its tail;
        // position 0 shows its beginning.
        edit->setCursorPosition(0);
        edit->setReadOnly(!f.editable);
        edit->setEnabled(f.editable);
        column->addWidget(edit);
        // Read-only edits are appended too, otherwise every later text would shift against
        // fields_.
        edits_.append(edit);
        column->addSpacing(2);
        column->addWidget(new VirelLabel(f.column.type, design::monoFont(10), VirelColorRole::textMuted, form));
        column->addSpacing(10);
    }
    auto* note = new VirelLabel(QStringLiteral("空字符串将写入空值（NULL）。自动增量主键可留空。"),
                                design::interfaceFont(11), VirelColorRole::textMuted, form);
    note->setWordWrap(true);
    column->addWidget(note);
    // The cast relies on the panel's child being the VirelDialogScrollBody passed to the base
    // constructor; passing another widget there would break it.
    static_cast<design::VirelDialogScrollBody*>(panel()->child())->setChild(form);

    actions_ = new design::VirelDialogActions(
        QStringLiteral("保存"), [this] { save(); }, [this] { reject(); });
    panel()->setFooter(footerFor(actions_));
}

QAbstractButton* RowEditorDialog::cancelButton() const { return actions_->cancelButton(); }
QAbstractButton* RowEditorDialog::saveButton() const { return actions_->confirmButton(); }

void RowEditorDialog::save() {
    QStringList texts;
    // Reads every edit, disabled ones included, so the list is as long as fields_.
    for (QLineEdit* edit : edits_) texts.append(edit->text());
    emit saved(texts);
    accept();
}

// The parent must not be null, as its window is looked up at once.
QCoro::Task<std::optional<QStringList>> RowEditorDialog::ask(QWidget* parent, QString title, QList<RowField> fields) {
    auto* dialog = new RowEditorDialog(title, std::move(fields), parent->window());
    // The dialog belongs to the window, not to the parent widget, so it would stay open after the
    // parent is gone without this connection.
    QObject::connect(parent, &QObject::destroyed, dialog, &QDialog::reject);
    // The slot and the coroutine share ownership of the texts, so neither depends on the other's
    // lifetime.
    auto texts = std::make_shared<std::optional<QStringList>>();
    connect(dialog, &RowEditorDialog::saved, dialog, [texts](const QStringList& t) { *texts = t; });
    QCoro::Task<std::optional<int>> showing = design::showModal(dialog, design::OutsideTap::ignore);
    const std::optional<int> result = co_await std::move(showing);
    // An empty result and a rejected dialog both end as nothing; the texts are read only after an
    // accept.
    if (!result || *result != QDialog::Accepted) co_return std::nullopt;
    co_return *texts;
}

}  // namespace virel
