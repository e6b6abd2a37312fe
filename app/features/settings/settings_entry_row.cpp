/*
 * Lays out and paints a clickable row of fixed height with an icon at each end and a title between
 * them. A click runs the callback given at construction. The size hints and paintEvent() use the
 * same padding, icon and gap constants, so a change to the layout has to be made in both.
 */
#include "app/features/settings/settings_entry_row.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace virel {
namespace {

constexpr int kEntryRowHeight = 48;
constexpr int kEntryPadding = 8;
constexpr int kEntryIcon = 20;
constexpr int kEntryGap = 14;

QFont entryTitleFont() { return design::interfaceFont(14); }

}  // namespace

SettingsEntryRow::SettingsEntryRow(const QString& title, design::VirelIcon leading, std::function<void()> onTap,
                                   design::VirelIcon trailing, QWidget* parent)
    : QAbstractButton(parent), leading_(std::move(leading)), trailing_(std::move(trailing)) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
}

QSize SettingsEntryRow::sizeHint() const {
    const QFontMetrics fm(entryTitleFont());
    // Both icon places are counted even if an icon is null: a title 100 px wide asks for 16 + 68 +
    // 100 = 184 px.
    return QSize(2 * kEntryPadding + 2 * (kEntryIcon + kEntryGap) + fm.horizontalAdvance(text()), kEntryRowHeight);
}

QSize SettingsEntryRow::minimumSizeHint() const {
    // Only 40 px are kept for the title, so a long one doesn't force the page wide; it is elided
    // when painted.
    return QSize(2 * kEntryPadding + 2 * (kEntryIcon + kEntryGap) + 40, kEntryRowHeight);
}

void SettingsEntryRow::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    ink_->paint(p, shape, palette.text());
    if (hasFocus()) {
        p.setPen(QPen(palette.accent(), 1.0, Qt::DotLine));
        p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    const double iconTop = (height() - kEntryIcon) / 2.0;
    double left = kEntryPadding;
    // Without a leading icon the title moves left to the padding, starting at 8 instead of 42.
    if (!leading_.isNull()) {
        leading_.paint(p, QRectF(left, iconTop, kEntryIcon, kEntryIcon), palette.textSecondary());
        left += kEntryIcon + kEntryGap;
    }
    // The trailing place stays reserved even without an icon, so titles end at the same distance
    // from the right edge in every row.
    const double trailingLeft = width() - kEntryPadding - kEntryIcon;
    if (!trailing_.isNull()) {
        trailing_.paint(p, QRectF(trailingLeft, iconTop, kEntryIcon, kEntryIcon), palette.textMuted());
    }
    const QFont font = entryTitleFont();
    p.setFont(font);
    p.setPen(palette.text());
    // In a row 300 px wide with a leading icon, the trailing icon starts at 272 and the title runs
    // from 42 to 258.
    const QRectF title(left, 0, trailingLeft - kEntryGap - left, height());
    // Elided with the font it is drawn in; another font's metrics would cut the text at the wrong
    // place.
    p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, static_cast<int>(title.width())));
}

}  // namespace virel
