/*
 * Paints a clickable card by hand on top of QAbstractButton, which supplies the click and the
 * keyboard handling. The type given at construction leads to the kind, and the kind's info
 * supplies label, icon and colour at each paint. Painting goes from back to front: ink and border
 * first, then the tile with its icon, then label and chevron.
 */
#include "app/features/assets/type_pick_card.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_contrast.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QPainterPath>

namespace virel {
namespace {

constexpr int kPickCardPadding = 12;
// 12 + 42 + 12 = 66 px.
constexpr int kPickCardHeight = kPickCardPadding * 2 + TypePickCard::kTile;

}  // namespace

TypePickCard::TypePickCard(AssetType type, QWidget* parent) : QAbstractButton(parent), type_(type) {
    setObjectName(QStringLiteral("typePickCard-") + assetTypeName(type));
    setText(design::assetKindInfo(kind()).label);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the card when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
}

QSize TypePickCard::sizeHint() const { return QSize(240, kPickCardHeight); }
QSize TypePickCard::minimumSizeHint() const { return QSize(kTile + 2 * kPickCardPadding + 40, kPickCardHeight); }

void TypePickCard::paintEvent(QPaintEvent*) {
    const design::VirelAssetKindInfo& info = design::assetKindInfo(kind());
    const QColor colour = info.color;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that the 1 px pen covers whole pixels instead of being spread over two
    // by the antialiasing.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRect(frame);
    ink_->paint(p, shape, colour);
    p.setPen(QPen(design::withAlpha(colour, 0.45), 1.0));
    p.drawRect(frame);
    if (hasFocus()) {
        p.setPen(QPen(colour, 1.0, Qt::DotLine));
        p.drawRect(frame.adjusted(3, 3, -3, -3));
    }

    const QRectF tile(kPickCardPadding, (height() - kTile) / 2.0, kTile, kTile);
    p.fillRect(tile, design::withAlpha(colour, 0.12));
    p.setPen(QPen(design::withAlpha(colour, 0.4), 1.0));
    p.drawRect(tile.adjusted(0.5, 0.5, -0.5, -0.5));
    info.icon().paint(p, tile.adjusted(10, 10, -10, -10), colour);

    p.setFont(design::interfaceFont(15, 700));
    // The kind colours are fixed and bright: on the light appearance the label darkens until it reads on the
    // dialog's grounds.
    const design::VirelPalette palette = design::VirelPalette::of(this);
    // The colour adjusted for the surface is the input of the adjustment for the panel, so the
    // order of the two calls can affect the result.
    p.setPen(design::readableOn(design::readableOn(colour, palette.surface()), palette.panel()));
    // Ends 40 px before the right edge to leave room for the chevron. In a card 240 px wide the
    // tile ends at 54, the label runs from 68 to 200 and the chevron from 208 to 228.
    const QRectF label(tile.right() + 14, 0, width() - tile.right() - 14 - 40, height());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, info.label);

    design::VirelIcon::material(QStringLiteral("chevron_right"))
        .paint(p, QRectF(width() - kPickCardPadding - 20, (height() - 20) / 2.0, 20, 20), colour);
}

}  // namespace virel
