/*
 * Paints a whole row as one checkable button, the label at the left and a switch at the right, so
 * that a click anywhere on it toggles. QAbstractButton holds the checked state; the tile only
 * draws it and passes the user's clicks on to the callback. The size hints, switchCentre and
 * paintEvent each work out the layout from the same constants, so a change to one must be made in
 * the others.
 */
#include "app/features/settings/switch_tile.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace virel {
namespace {

constexpr int kSwitchRowHeight = 44;
constexpr int kSwitchTrackWidth = 36;
constexpr int kSwitchTrackHeight = 14;
constexpr int kSwitchThumbRadius = 10;
constexpr int kSwitchGap = 12;
constexpr double kSwitchOnTrackAlpha = 0.5;
constexpr double kSwitchOffTrackAlpha = 0.24;

QFont switchLabelFont() { return design::interfaceFont(14); }

}  // namespace

SwitchTile::SwitchTile(const QString& label, design::VirelColor thumb, std::function<void(bool)> onChanged,
                       QWidget* parent)
    : QAbstractButton(parent), thumb_(std::move(thumb)) {
    setText(label);
    setAccessibleName(label);
    // Makes clicked carry the new state; a button that is not checkable would always report false.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
    // clicked comes from the user alone (a tap, Space), never from setChecked.
    connect(this, &QAbstractButton::clicked, this, [onChanged = std::move(onChanged)](bool on) {
        if (onChanged) onChanged(on);
    });
}

// Must match the track in paintEvent: in a row 300 wide and 44 high the track runs from 254 to
// 290, and this gives (272, 22).
QPoint SwitchTile::switchCentre() const {
    return QPoint(width() - kSwitchThumbRadius - kSwitchTrackWidth / 2, height() / 2);
}

// Leaves the label exactly its text width: a text of 100 px asks for 168, and paintEvent then has
// 100 px before the gap.
QSize SwitchTile::sizeHint() const {
    const QFontMetrics fm(switchLabelFont());
    return QSize(fm.horizontalAdvance(text()) + kSwitchGap + kSwitchTrackWidth + 2 * kSwitchThumbRadius,
                 kSwitchRowHeight);
}

// Keeps 40 px for the label, which is elided when its text needs more.
QSize SwitchTile::minimumSizeHint() const {
    return QSize(kSwitchGap + kSwitchTrackWidth + 2 * kSwitchThumbRadius + 40, kSwitchRowHeight);
}

void SwitchTile::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    // Resolved on each paint, so the thumb follows the palette in use.
    const QColor on = thumb_.resolve(palette);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    ink_->paint(p, shape, palette.text());
    if (hasFocus()) {
        p.setPen(QPen(palette.accent(), 1.0, Qt::DotLine));
        // The inset keeps the 1 px dotted line whole inside the widget's edge.
        p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }

    const double cy = height() / 2.0;
    const double trackRight = width() - kSwitchThumbRadius;
    const QRectF track(trackRight - kSwitchTrackWidth, cy - kSwitchTrackHeight / 2.0, kSwitchTrackWidth,
                       kSwitchTrackHeight);
    // Drops the pen, or the track and thumb would get an outline, in the focus colour when the row
    // has focus.
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? design::withAlpha(on, kSwitchOnTrackAlpha)
                           : design::withAlpha(palette.text(), kSwitchOffTrackAlpha));
    p.drawRoundedRect(track, kSwitchTrackHeight / 2.0, kSwitchTrackHeight / 2.0);
    // The thumb's centre stays 7 px inside the track's end, so at a width of 300 it is at 283 when
    // on and 261 when off. Its radius of 10 overhangs the track by 3 px, within the margin kept at
    // the right.
    const double thumbX =
        isChecked() ? track.right() - kSwitchTrackHeight / 2.0 : track.left() + kSwitchTrackHeight / 2.0;
    p.setBrush(isChecked() ? on : palette.textSecondary());
    p.drawEllipse(QPointF(thumbX, cy), kSwitchThumbRadius, kSwitchThumbRadius);

    p.setFont(switchLabelFont());
    p.setPen(palette.text());
    // Ends a thumb radius and the gap before the track, so the label does not run under the thumb
    // in its off position.
    const QRectF label(0, 0, track.left() - kSwitchThumbRadius - kSwitchGap, height());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(switchLabelFont()).elidedText(text(), Qt::ElideRight, static_cast<int>(label.width())));
}

}  // namespace virel
