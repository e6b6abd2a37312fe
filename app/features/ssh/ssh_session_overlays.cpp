/*
 * Paints the translucent layers of the session screen and stops mouse events that land on two of
 * them. An accepted event is not passed on to the parent widget, which is how the welcome layer
 * and the metrics veil shield what lies below. The banner handles no events and only draws a
 * background and frame behind its label.
 */
#include "app/features/ssh/ssh_session_overlays.h"

#include "app/features/ssh/welcome_card.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace virel {

void WelcomeOverlay::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), design::withAlpha(palette.background(), kVeil));
    // The card is held by a guarded pointer, so once it is deleted only the veil is painted.
    if (!card) return;
    // Elevation 8: a soft shadow below and around the card.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF box = QRectF(card->geometry());
    // Drawn from the largest shape to the smallest; the faint layers add up, so the shadow is
    // darkest near the card. Layer i reaches i px to the sides and, moved down by 3, i + 3 px
    // below.
    for (int i = WelcomeCard::kElevation; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), i, i);
    }
}

void WelcomeOverlay::mousePressEvent(QMouseEvent* e) { e->accept(); }
void WelcomeOverlay::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void WelcomeOverlay::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
void WelcomeOverlay::mouseMoveEvent(QMouseEvent* e) { e->accept(); }
void WelcomeOverlay::wheelEvent(QWheelEvent* e) { e->accept(); }

MetricsVeil::MetricsVeil(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}

void MetricsVeil::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // 255 * 0.35 = 89.25, so the alpha is 89.
    p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * kVeil))));
}

// Accepting the press keeps it from the parent and makes this widget the one that gets the
// release, on which the tap acts.
void MetricsVeil::mousePressEvent(QMouseEvent* e) { e->accept(); }

void MetricsVeil::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (onTap_) onTap_();
}

ClosedBanner::ClosedBanner(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    label_ = new design::VirelLabel(QStringLiteral("已断开"), design::interfaceFont(12), design::VirelColorRole::danger,
                                    this);
    layout->addWidget(label_);
}

void ClosedBanner::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), design::withAlpha(palette.panel(), 0.92));
    p.setPen(QPen(palette.danger(), 1.0));
    p.setBrush(Qt::NoBrush);
    // A 1-px pen is centred on its path, so the inset of half a pixel keeps the frame whole inside
    // the widget.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace virel
