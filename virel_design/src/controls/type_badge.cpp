/*
 * Paints an asset kind as a small rounded tag, its icon and label centred as one row over a tint.
 * The kind and the compact flag are its whole state: size and colours are worked out from them at
 * each hint and each paint, so no stored colour goes stale when the palette changes. sizeHint and
 * paintEvent add up the same icon, gap and label widths and have to change together, or the row no
 * longer fits its frame.
 */
#include "virel_design/src/controls/type_badge.h"

#include "virel_design/src/virel_contrast.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace virel::design {
namespace {

constexpr int kBadgeGap = 4;
constexpr qreal kBadgeRadius = 3;

}  // namespace

TypeBadge::TypeBadge(VirelAssetKind kind, bool compact, QWidget* parent)
    : QWidget(parent), kind_(kind), compact_(compact) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TypeBadge::setKind(VirelAssetKind kind) {
    kind_ = kind;
    // Labels differ in width and the size policy is fixed, so the layout must ask for the hint
    // again before the repaint fits.
    updateGeometry();
    update();
}

TypeBadge::Colors TypeBadge::colorsFor(VirelAssetKind kind) {
    const QColor c = assetKindInfo(kind).color;
    return {withAlpha(c, 0.12), withAlpha(c, 0.45), c};
}

TypeBadge::Colors TypeBadge::colorsFor(VirelAssetKind kind, const VirelPalette& palette) {
    Colors colors = colorsFor(kind);
    // The fill is translucent (alpha 0.12), so the text is judged against the fill laid over the
    // card's surface, not against the fill alone. Fill and border keep the kind's own colour.
    colors.foreground = readableOn(colors.foreground, over(colors.fill, palette.surface()));
    return colors;
}

QFont TypeBadge::labelFont() const { return interfaceFont(compact_ ? 10 : 11, 600, 0.4); }

QSize TypeBadge::sizeHint() const {
    const QFontMetricsF fm(labelFont());
    const int padX = compact_ ? 6 : 8;
    const int padY = compact_ ? 2 : 3;
    // A compact badge is its label plus 28 wide (12 icon, 4 gap, 2 x 6 padding), a normal one its
    // label plus 34 (14 + 4 + 2 x 8).
    const qreal w = iconSize() + kBadgeGap + fm.horizontalAdvance(assetKindInfo(kind_).label) + 2 * padX;
    const qreal h = std::max<qreal>(iconSize(), fm.height()) + 2 * padY;
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

void TypeBadge::paintEvent(QPaintEvent*) {
    const VirelAssetKindInfo& info = assetKindInfo(kind_);
    const Colors colors = colorsFor(kind_, VirelPalette::of(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, the 1 px outline covers whole pixels and is not cut at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, kBadgeRadius, kBadgeRadius);
    p.fillPath(shape, colors.fill);
    p.setPen(QPen(colors.border, 1.0));
    p.drawPath(shape);

    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const qreal contentWidth = iconSize() + kBadgeGap + fm.horizontalAdvance(info.label);
    qreal x = std::round((width() - contentWidth) / 2.0);
    info.icon().paint(p, QRectF(x, std::round((height() - iconSize()) / 2.0), iconSize(), iconSize()),
                      colors.foreground);
    x += iconSize() + kBadgeGap;
    p.setFont(font);
    p.setPen(colors.foreground);
    p.drawText(QPointF(x, (height() - fm.height()) / 2.0 + fm.ascent()), info.label);
}

}  // namespace virel::design
