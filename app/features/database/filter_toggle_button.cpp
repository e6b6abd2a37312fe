/*
 * Draws an icon button by hand: the ink effect first, then the funnel, then the count badge over
 * its corner. present() stores the two facts that paintEvent() turns into colours and badge, and
 * asks for a repaint; a click goes to the callback given at construction.
 */
#include "app/features/database/filter_toggle_button.h"

#include "app/features/database/database_icons.h"
#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QPainterPath>

namespace virel {

namespace {
constexpr int kFilterToggleIconSize = 18;
}  // namespace

FilterToggleButton::FilterToggleButton(std::function<void()> onPressed, QWidget* parent) : QAbstractButton(parent) {
    setToolTip(QStringLiteral("筛选"));
    setAccessibleName(QStringLiteral("筛选"));
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
    if (onPressed) connect(this, &QAbstractButton::clicked, this, [onPressed] { onPressed(); });
}

void FilterToggleButton::present(bool accent, int badge) {
    // Callers may repeat the same state freely; only a change costs a repaint.
    if (accent == accent_ && badge == badge_) return;
    accent_ = accent;
    badge_ = badge;
    update();
}

void FilterToggleButton::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QColor color = accent_ ? palette.accent() : palette.textSecondary();
    // Disabled wins over the accent.
    if (!isEnabled()) color = design::withAlpha(palette.textMuted(), 0.5);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    ink_->paint(p, shape, color);
    // The funnel sits 2 left of centre, which gives the badge more room: at 34 by 32 it starts at
    // x 6, y 7.
    const QRectF iconRect((width() - kFilterToggleIconSize) / 2.0 - 2, (height() - kFilterToggleIconSize) / 2.0,
                          kFilterToggleIconSize, kFilterToggleIconSize);
    filterIcon().paint(p, iconRect, color);
    if (badge_ <= 0) return;
    const QString text = QString::number(badge_);
    const QFont font = design::interfaceFont(9, 700);
    // A text 5 wide gives 11 and is raised to 14, a circle at radius 7; a text 20 wide gives a
    // pill of 26.
    const qreal w = std::max<qreal>(14, QFontMetricsF(font).horizontalAdvance(text) + 6);
    const QRectF pill(width() - w - 1, 2, w, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.accent());
    p.drawRoundedRect(pill, 7, 7);
    p.setFont(font);
    p.setPen(design::onAccent(palette));
    p.drawText(pill, Qt::AlignCenter, text);
}

}  // namespace virel
