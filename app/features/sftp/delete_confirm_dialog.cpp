/*
 * Asks for a file's or folder's name to be typed before its deletion can be confirmed. The
 * constructor stacks the path, a note for folders, the prompt and the field, and keeps its own
 * copy of the name because the entry is only passed by reference. Each edit of the field then runs
 * mayConfirm, whose answer enables or disables the confirm button.
 */
#include "app/features/sftp/delete_confirm_dialog.h"

#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QVBoxLayout>

namespace virel {

DeleteConfirmDialog::DeleteConfirmDialog(const SftpEntry& entry, QWidget* parent)
    : design::QuestionDialog(QStringLiteral("删除") +
                                 (entry.isDir ? QStringLiteral("空目录") : QStringLiteral("文件")) +
                                 QStringLiteral("？"),
                             QStringLiteral("确认删除"), parent),
      name_(entry.name) {
    setObjectName(QStringLiteral("sftpDeleteDialog"));
    using design::VirelColorRole;
    using design::VirelLabel;
    // Labels paint names as plain text, whatever they hold.
    content()->addWidget(
        new VirelLabel(QStringLiteral("确认路径："), design::interfaceFont(13), VirelColorRole::textSecondary, body()));
    content()->addSpacing(6);
    path_ = new VirelLabel(entry.path, design::monoFont(13), VirelColorRole::danger, body());
    path_->setWordWrap(true);
    path_->setObjectName(QStringLiteral("sftpDeletePath"));
    content()->addWidget(path_);
    if (entry.isDir) {
        content()->addSpacing(10);
        auto* onlyEmpty = new VirelLabel(QStringLiteral("仅允许删除空目录；非空目录会被拒绝。"),
                                         design::interfaceFont(12), VirelColorRole::amber, body());
        onlyEmpty->setWordWrap(true);
        content()->addWidget(onlyEmpty);
    }
    content()->addSpacing(12);
    auto* prompt = new VirelLabel(QStringLiteral("输入「") + name_ + QStringLiteral("」确认："),
                                  design::interfaceFont(13), VirelColorRole::textSecondary, body());
    prompt->setWordWrap(true);
    content()->addWidget(prompt);
    content()->addSpacing(8);
    field_ = new QLineEdit(body());
    field_->setObjectName(QStringLiteral("sftpDeleteName"));
    field_->setPlaceholderText(QStringLiteral("名称"));
    content()->addWidget(field_);
    // textChanged comes only with an edit, so the button has to start disabled by hand.
    confirmButton()->setEnabled(false);
    connect(field_, &QLineEdit::textChanged, this, [this] { confirmButton()->setEnabled(mayConfirm()); });
    field_->setFocus();
}

// Focus is set after the base class has handled the event, so the field has the last word on every
// showing, not just the first.
void DeleteConfirmDialog::showEvent(QShowEvent* event) {
    design::QuestionDialog::showEvent(event);
    field_->setFocus();
}

// For the name "a.txt", typing " a.txt " passes by the trimmed comparison. For a name ending in a
// blank only the untrimmed one can match, as trimming removes that blank. It reads field_, so it
// can run only once the constructor has made the field.
bool DeleteConfirmDialog::mayConfirm() const {
    const QString typed = field_->text();
    return typed == name_ || typed.trimmed() == name_;
}

}  // namespace virel
