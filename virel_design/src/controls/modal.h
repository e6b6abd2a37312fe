#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QDialog;

namespace virel::design {

// What a tap on the dimmed window around a dialog does.
enum class OutsideTap {
    dismiss,  // closes the dialog without an answer (rejected)
    ignore,   // does nothing
};

// Waits for an opened dialog without a nested event loop: its result code once it finishes, or nothing when it
// is destroyed first (its parent screen was taken down, for example by a lock). A plain wait for the finished
// signal would never resume in that case.
QCoro::Task<std::optional<int>> dialogOutcome(QDialog* dialog);

// The dimmed cover over the window beneath a dialog shown with showModal. It takes every pointer press meant for
// that window, so the dialog stays the one thing the user can reach, and answers a press as its OutsideTap says.
class ModalScrim : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kAlpha = 0.54;

    ModalScrim(QWidget* window, QDialog* dialog, OutsideTap outside);

    OutsideTap outsideTap() const { return outside_; }
    QDialog* dialog() const { return dialog_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QPointer<QDialog> dialog_;
    OutsideTap outside_;
};

// Dims every window beneath the dialog with a ModalScrim of its own: its parent's window and, for a dialog over
// another dialog, each window down to the main one. The scrims are children of those windows and the dialog is
// an opaque window showing only its card (its mask), so that what the user sees does not depend on a
// compositor: a translucent window shows black where it is transparent on an X session without one. Once per
// showing; the scrims go when the dialog finishes or is destroyed.
void coverWindowsBeneath(QDialog* dialog, OutsideTap outside);

// Shows the dialog in front without Qt's window modality: the dialog's window is only its card, so a press
// beside the card reaches the window beneath, where the dialog's scrim takes it; a modal dialog would have Qt
// drop that press. The scrims keep the windows beneath from every other input.
void showWithoutModality(QDialog* dialog);

// Shows the dialog over its parent's window behind a ModalScrim and completes with its result code when it has
// closed (nothing when it went away first). The dialog is deleted once it has finished. No event loop of its own
// runs: a modal QDialog would block the window and with it the scrim's presses, so the dialog itself is shown
// without modality and the scrim stands in for it.
QCoro::Task<std::optional<int>> showModal(QDialog* dialog, OutsideTap outside);

}  // namespace virel::design
