#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace virel::design {

class BusySpinner;

// The confirm row at the foot of a dialog: an outlined "取消" taking one third of the width, a 10 gap and a filled
// confirm button taking two thirds. Cancel always works, also while busy; while busy the confirm button is
// disabled and shows a spinner in place of its label.
class VirelDialogActions : public QWidget {
    Q_OBJECT
  public:
    VirelDialogActions(const QString& confirmLabel, std::function<void()> onConfirm, std::function<void()> onCancel,
                       bool busy = false, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool busy() const { return busy_; }
    void setConfirmLabel(const QString& label);

    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* confirmButton() const { return confirm_; }
    BusySpinner* spinner() const { return spinner_; }

  private:
    QAbstractButton* cancel_;
    QAbstractButton* confirm_;
    BusySpinner* spinner_;
    std::function<void()> onConfirm_;
    std::function<void()> onCancel_;
    bool busy_ = false;
};

}  // namespace virel::design
