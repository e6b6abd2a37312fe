/*
 * Shows dialogs without modality and hands their result to a coroutine. showModal arranges the
 * dialog's deletion, covers the windows beneath, shows the dialog and then awaits its outcome.
 * Each scrim follows its window's size and stacking, and a press on it may reject the dialog. That
 * emits finished, which settles the outcome and schedules both scrims and dialog for deletion.
 */
#include "virel_design/src/controls/modal.h"

#include "virel_design/src/virel_palette.h"

#include <QDialog>
#include <QEvent>
#include <QFuture>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>

namespace virel::design {
namespace {

// The first caller of settle decides the result. A finished dialog is usually destroyed later, and
// that second signal must not add another result to a finished promise.
struct Outcome {
    QPromise<std::optional<int>> promise;
    bool settled = false;

    void settle(std::optional<int> result) {
        if (settled) return;
        settled = true;
        promise.addResult(result);
        promise.finish();
    }
};

}  // namespace

QCoro::Task<std::optional<int>> dialogOutcome(QDialog* dialog) {
    if (!dialog) co_return std::nullopt;
    auto outcome = std::make_shared<Outcome>();
    outcome->promise.start();
    QFuture<std::optional<int>> future = outcome->promise.future();
    QObject::connect(dialog, &QDialog::finished, dialog, [outcome](int result) { outcome->settle(result); });
    // Destruction gives an empty optional, which differs from a rejected dialog: that one finishes
    // with the value 0.
    QObject::connect(dialog, &QObject::destroyed, [outcome] { outcome->settle(std::nullopt); });
    co_return co_await future;
}

ModalScrim::ModalScrim(QWidget* window, QDialog* dialog, OutsideTap outside)
    : QWidget(window), dialog_(dialog), outside_(outside) {
    setObjectName(QStringLiteral("modalScrim"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
    raise();
}

bool ModalScrim::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // The window beneath came to the front (a click on its frame, a window switch): the dialog goes back on
        // top of it, so typing never reaches the covered screen.
        if (event->type() == QEvent::WindowActivate && dialog_ && dialog_->isVisible()) {
            dialog_->raise();
            dialog_->activateWindow();
        }
        // A new child is stacked above its siblings and would otherwise lie uncovered on top of
        // the scrim.
        if (event->type() == QEvent::ChildAdded) raise();
    }
    return QWidget::eventFilter(watched, event);
}

void ModalScrim::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), withAlpha(Qt::black, kAlpha));
}

void ModalScrim::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // The scrim outlives the dialog's closing until its deferred deletion runs, so a further press
    // may find the dialog hidden or gone.
    if (outside_ == OutsideTap::dismiss && dialog_ && dialog_->isVisible()) dialog_->reject();
}

void coverWindowsBeneath(QDialog* dialog, OutsideTap outside) {
    if (!dialog) return;
    QWidget* window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // Walks from the parent's window through each window's own parent, so a dialog opened over
    // another dialog covers that one and the main window.
    for (; window; window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        const QList<ModalScrim*> scrims = window->findChildren<ModalScrim*>(Qt::FindDirectChildrenOnly);
        if (std::any_of(scrims.begin(), scrims.end(), [dialog](ModalScrim* s) { return s->dialog() == dialog; })) {
            return;  // covered already in this showing
        }
        auto* scrim = new ModalScrim(window, dialog, outside);
        // Deletion is deferred because a press on the scrim can lead here through reject(), while
        // the scrim's own handler is still running.
        QObject::connect(dialog, &QDialog::finished, scrim, &QObject::deleteLater);
        QObject::connect(dialog, &QObject::destroyed, scrim, &QObject::deleteLater);
        scrim->show();
    }
}

void showWithoutModality(QDialog* dialog) {
    // Modality is settled before show(), since changing it on a visible window has no effect.
    dialog->setModal(false);
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QCoro::Task<std::optional<int>> showModal(QDialog* dialog, OutsideTap outside) {
    if (!dialog) co_return std::nullopt;
    // The deletion waits for the event loop, so the result code reaches the outcome before the
    // dialog is destroyed.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    coverWindowsBeneath(dialog, outside);
    showWithoutModality(dialog);
    QCoro::Task<std::optional<int>> closing = dialogOutcome(dialog);
    co_return co_await std::move(closing);
}

}  // namespace virel::design
