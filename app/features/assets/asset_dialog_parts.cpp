/*
 * Draws and places the parts of a modal question: a bordered card, an answer button and the dark
 * layer behind them. The button takes its size, fill and label colour from its text, style and
 * enabled state, and reads the palette anew at each paint. The placing function first stretches
 * the dialog over the parent's window, or over the screen if there is no parent, and then centres
 * the card in that area.
 */
#include "app/features/assets/asset_dialog_parts.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace virel {
namespace {

constexpr double kScrimAlpha = 0.54;
constexpr int kMinCardWidth = 280;
constexpr int kMaxCardWidth = 440;
constexpr int kEdge = 24;

QFont buttonFont() { return design::interfaceFont(13, 600); }

}  // namespace

void AssetDialogCard::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.panel());
    p.setPen(QPen(palette.border(), 1.0));
    // A 1-px pen is centred on its path, so the half-pixel inset puts the border on whole pixels:
    // a card 300 wide gets its vertical lines at 0.5 and 299.5, inside the first and last columns.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

AssetDialogButton::AssetDialogButton(const QString& label, Style style, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(label);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
}

QSize AssetDialogButton::sizeHint() const {
    const QFontMetricsF fm(buttonFont());
    // The text width is rounded up, 16 px are added on each side and 64 is the minimum: a text of
    // 40.2 gives 41 + 32 = 73, one of 20 gives 52 and so 64.
    return QSize(std::max(64, static_cast<int>(std::ceil(fm.horizontalAdvance(text()))) + 2 * 16), 36);
}

QColor AssetDialogButton::fillColor() const {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    if (style_ == Style::text) return QColor(Qt::transparent);
    return isEnabled() ? palette.danger() : palette.border();
}

void AssetDialogButton::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    // The label colour also serves the ink and the focus frame, so these follow the style and the
    // enabled state without a choice of their own.
    const bool filled = style_ == Style::danger;
    QColor label = filled ? design::onAccent(palette) : palette.accent();
    if (filled && !isEnabled()) label = palette.textMuted();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    p.fillRect(rect(), fillColor());
    if (isEnabled()) ink_->paint(p, shape, label);
    if (hasFocus()) {
        p.setPen(QPen(label, 1.0, Qt::DotLine));
        p.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
    p.setFont(buttonFont());
    p.setPen(label);
    p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// The card must be a child of the dialog, since its position is worked out relative to the
// dialog's own corner.
void coverParentWindow(QDialog* dialog, QWidget* card) {
    QWidget* base = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QRect area;
    if (base) {
        area = QRect(base->mapToGlobal(QPoint(0, 0)), base->size());
    } else if (const QScreen* s = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen()) {
        area = s->availableGeometry();
    }
    dialog->setGeometry(area);
    const int available = std::max(0, area.width() - 2 * kEdge);
    // The edge margin wins over the minimum width. In a 1000-px area a hint of 600 is clamped to
    // 440 and placed at x = 280; in a 300-px area only 252 are available, so the card is 252 wide
    // at x = 24.
    const int width = std::min(available, std::clamp(card->sizeHint().width(), kMinCardWidth, kMaxCardWidth));
    // The height is asked for after the width is settled, because wrapped text grows taller in a
    // narrower card.
    const int height = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
    // A card taller than the area starts at the top edge, so its beginning stays visible and the
    // excess falls below.
    card->setGeometry((area.width() - width) / 2, std::max(0, (area.height() - height) / 2), width, height);
}

// Must be called from the dialog's paintEvent, as Qt lets a widget be painted only there.
void paintScrim(QWidget* dialog) {
    QPainter p(dialog);
    p.fillRect(dialog->rect(), design::withAlpha(Qt::black, kScrimAlpha));
}

}  // namespace virel
