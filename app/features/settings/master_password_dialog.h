#pragma once

#include "virel_design/src/controls/virel_dialog_shell.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QLineEdit;

namespace virel {

// Asks for the master password of another vault (the one that wrote a backup, or the cloud's): "确认主密码",
// one masked field "主密码（与另一端相同）", focused at once, and the answers "取消" and the filled "继续"; Enter
// in the field answers like "继续". The text is handed to the caller once and wiped from the field.
class MasterPasswordDialog : public design::VirelDialogShell {
    Q_OBJECT
  public:
    static constexpr double kMaxWidth = 420;

    explicit MasterPasswordDialog(QWidget* parent);

    QLineEdit* field() const { return field_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* continueButton() const { return continue_; }

    // Shows the dialog over the parent's window behind a dimmed cover (a tap beside it answers no) and completes
    // with the typed text on "继续", or nothing when cancelled or taken down first. An empty text is the
    // caller's to treat as no answer.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent);

  signals:
    // Emitted once when the dialog is about to answer "继续", with the text it then forgets.
    void answered(const QString& password);

  private:
    void answer();

    QLineEdit* field_;
    QAbstractButton* cancel_;
    QAbstractButton* continue_;
};

}  // namespace virel
