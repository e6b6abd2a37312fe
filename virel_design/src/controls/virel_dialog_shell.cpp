/*
 * Sizes a dialog to its content within limits taken from the window it belongs to, and centres it
 * there. showEvent starts to watch that window and fits the dialog for the first time; after that
 * a resize or move of the window (eventFilter) or a layout request (event) fits it again while it
 * is visible. Each fit runs in a fixed order: width first, then the content's height at that
 * width, then the window's size, its shape and its place.
 */
#include "virel_design/src/controls/virel_dialog_shell.h"

#include "virel_design/src/bounded_clamp.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/window_shape.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace virel::design {

DialogHeightBounds dialogHeightBounds(double windowHeight) {
    // A height that is negative or not finite counts as 0, which makes both bounds 0.
    const double h = std::isfinite(windowHeight) ? std::max(0.0, windowHeight) : 0.0;
    const double max = 0.88 * h;
    const double min = boundedClamp(0.35 * max, 240.0, 420.0);
    // A window 1000 high gives 308..880; at 600 the lower bound is raised from 184.8 to 240, at
    // 2000 it is held at 420. At 200 the upper bound is 176, so the lower one drops to 176 as
    // well.
    return {std::min(min, max), max};
}

VirelDialogShell::VirelDialogShell(const QString& title, QWidget* body, QWidget* footer, QWidget* trailing,
                                   double maxWidth, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), maxWidth_(maxWidth) {
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kInset, kInset, kInset, kInset);
    outer->setSpacing(0);
    // Keeps the layout from setting size limits on the dialog from its content; fitToWindow alone
    // decides the size.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    panel_ = new HudPanel(body, this);
    panel_->setPadding(QMargins(0, 0, 0, 0));
    panel_->setHighlighted(true);
    panel_->setExpand(true);
    panel_->setTitle(title);
    if (trailing) panel_->setTrailing(trailing);
    if (footer) panel_->setFooter(footer);
    outer->addWidget(panel_);
}

QSize VirelDialogShell::boundingWindowSize() const {
    // The parent may be a widget deep inside a window, so its top-level window is measured.
    if (QWidget* p = parentWidget()) return p->window()->size();
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().size() : QSize(0, 0);
}

void VirelDialogShell::fitToWindow() {
    // Setting the size can bring new layout requests, which would call this again from within
    // itself; the flag ends such a nested call.
    if (fitting_) return;
    fitting_ = true;
    const QSize window = boundingWindowSize();
    const DialogHeightBounds bounds = dialogHeightBounds(window.height());
    // A window 500 wide allows 500 - 48 = 452; one 1000 wide allows the full maxWidth, 560 by
    // default. Below 48 the width is 0, not negative.
    const double widthLimit = std::max(0.0, std::min(maxWidth_, window.width() - 2.0 * kInset));
    const int panelWidth = static_cast<int>(std::floor(widthLimit));
    int content = panel_->sizeHint().height();
    // Wrapped text grows taller as it narrows, so the height is asked for at the final width.
    if (panel_->hasHeightForWidth()) content = panel_->heightForWidth(panelWidth);
    content = std::max(content, panel_->minimumSizeHint().height());
    const int panelHeight = static_cast<int>(std::floor(boundedClamp(content, bounds.min, bounds.max)));
    setFixedSize(panelWidth + 2 * kInset, panelHeight + 2 * kInset);
    // The window is only its panel: the inset is no part of it, so the window beneath shows there, with or
    // without a compositor (without one, the transparent inset of a translucent window shows black).
    setWindowShape(this, HudPanel::chamferRegion(QRect(kInset, kInset, panelWidth, panelHeight)));
    if (QWidget* p = parentWidget()) {
        const QWidget* w = p->window();
        const QPoint centre = w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2));
        move(centre - QPoint(width() / 2, height() / 2));
    }
    fitting_ = false;
}

void VirelDialogShell::showEvent(QShowEvent* event) {
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    // The parent can change between two showings, so the filter moves to the new window. The
    // pointer clears itself if the old window was destroyed.
    if (window != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window;
        if (window) window->installEventFilter(this);
    }
    // Fitted before the base class handles the event, so the size and place are settled by then.
    fitToWindow();
    QDialog::showEvent(event);
}

bool VirelDialogShell::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // The content asked for another size: fit again within the bounds.
    if (event->type() == QEvent::LayoutRequest && isVisible()) fitToWindow();
    return handled;
}

bool VirelDialogShell::eventFilter(QObject* watched, QEvent* event) {
    // A move counts too, since the dialog's place is computed from the window's global position.
    // The event is passed on, so the window still handles it.
    if (watched == watchedWindow_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        isVisible()) {
        fitToWindow();
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace virel::design
