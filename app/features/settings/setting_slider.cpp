/*
 * Replaces the painting and mouse handling of QSlider with its own geometry, while the base class
 * keeps the range, the value, the keys and the signals. positionOf() and indexAt() convert between
 * steps and pixels over the same track ends, so the handle is drawn where a press would select it.
 * A left press marks the slider as down, moves follow only in that state, and the release ends it.
 */
#include "app/features/settings/setting_slider.h"

#include "virel_design/src/virel_palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace virel {
namespace {

constexpr double kSliderTrackHeight = 4;
constexpr double kSliderHaloRadius = 16;
constexpr double kSliderInactiveAlpha = 0.24;
constexpr double kSliderHaloAlpha = 0.12;

}  // namespace

SettingSlider::SettingSlider(int divisions, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // At least one step, so zero or negative divisions still give the range 0..1.
    setRange(0, std::max(1, divisions));
    setSingleStep(1);
    // A page is a tenth of the range: 50 divisions page by 5, and 7 still page by 1.
    setPageStep(std::max(1, divisions / 10));
    setTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The inset leaves room for the halo at both ends: a slider 200 px wide has its track from 16 to
// 184.
double SettingSlider::trackLeft() const { return kSliderHaloRadius; }
// Never left of trackLeft(), so a very narrow slider gets an empty track instead of a negative
// one.
double SettingSlider::trackRight() const { return std::max(trackLeft(), width() - kSliderHaloRadius); }

QPoint SettingSlider::positionOf(int index) const {
    const double share =
        maximum() > minimum()
            ? static_cast<double>(std::clamp(index, minimum(), maximum()) - minimum()) / (maximum() - minimum())
            : 0.0;
    // With steps 0..10 and a width of 200, step 3 lies at 16 + 0.3 * 168 = 66.4, rounded to 66.
    return QPoint(static_cast<int>(std::lround(trackLeft() + share * (trackRight() - trackLeft()))), height() / 2);
}

int SettingSlider::indexAt(int x) const {
    const double span = trackRight() - trackLeft();
    // An empty track would divide by zero below.
    if (span <= 0) return minimum();
    // Positions beyond the ends clamp to the first or last step. With the same 200 px and ten
    // steps, x = 70 gives a share of 0.32 and so step 3.
    const double share = std::clamp((x - trackLeft()) / span, 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(share * (maximum() - minimum())));
}

QSize SettingSlider::sizeHint() const { return QSize(200, kHeight); }
QSize SettingSlider::minimumSizeHint() const { return QSize(4 * kSliderHaloRadius, kHeight); }

void SettingSlider::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    const QColor accent = palette.accent();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double y = height() / 2.0;
    const double handleX = positionOf(sliderPosition()).x();
    const QRectF track(trackLeft(), y - kSliderTrackHeight / 2, trackRight() - trackLeft(), kSliderTrackHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(design::withAlpha(accent, kSliderInactiveAlpha));
    p.drawRoundedRect(track, kSliderTrackHeight / 2, kSliderTrackHeight / 2);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(track.left(), track.top(), handleX - track.left(), track.height()), kSliderTrackHeight / 2,
                      kSliderTrackHeight / 2);
    if (isSliderDown() || hasFocus() || underMouse()) {
        p.setBrush(design::withAlpha(accent, kSliderHaloAlpha));
        p.drawEllipse(QPointF(handleX, y), kSliderHaloRadius, kSliderHaloRadius);
    }
    p.setBrush(accent);
    p.drawEllipse(QPointF(handleX, y), kHandleRadius, kHandleRadius);
}

void SettingSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Down before the position is set, so that the jump caused by the press is also reported by
    // sliderMoved.
    setSliderDown(true);
    setSliderPosition(indexAt(qRound(event->position().x())));
    update();
}

void SettingSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderPosition(indexAt(qRound(event->position().x())));
}

void SettingSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderDown(false);
    update();
}

// Ignoring the event passes it on to the parent widget.
void SettingSlider::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace virel
