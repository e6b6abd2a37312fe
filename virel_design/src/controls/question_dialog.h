#pragma once

#include "virel_design/src/controls/virel_dialog_shell.h"

#include <QString>

class QAbstractButton;
class QVBoxLayout;

namespace virel::design {

// A yes-or-no question on the kit's dialog frame: the title, the content a subclass adds to content(), and the
// answers "取消" (rejected) and a confirm button filled in the danger colour (accepted). Shown with showModal,
// which decides what a tap beside it does; Escape answers no.
class QuestionDialog : public VirelDialogShell {
    Q_OBJECT
  public:
    static constexpr double kMaxWidth = 440;

    QuestionDialog(const QString& title, const QString& confirmLabel, QWidget* parent);

    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* confirmButton() const { return confirm_; }

  protected:
    // The column between the title and the answers, and the widget its children belong to.
    QVBoxLayout* content() const { return content_; }
    QWidget* body() const;
    // Asked when the confirm button is pressed: a press the dialog does not take answers nothing.
    virtual bool mayConfirm() const { return true; }

  private:
    QVBoxLayout* content_;
    QAbstractButton* cancel_;
    QAbstractButton* confirm_;
};

}  // namespace virel::design
