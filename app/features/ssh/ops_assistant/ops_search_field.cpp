/*
 * Gives a line edit its own box and search sign while leaving text, cursor and selection to
 * QLineEdit. The style sheet makes the stock background transparent and reserves room on the left,
 * paintEvent() draws the box first and the base class draws over it. Text colours travel
 * separately, through the widget's palette, and are renewed when the theme is applied.
 */
#include "app/features/ssh/ops_assistant/ops_search_field.h"

#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_icon.h"
#include "virel_design/src/virel_palette.h"

#include <QPainter>

namespace virel {

OpsSearchField::OpsSearchField(QWidget* parent) : QLineEdit(parent) {
    // The style sheet below selects by this name, so the two must be changed together.
    setObjectName(QStringLiteral("opsSearchField"));
    setPlaceholderText(QStringLiteral("过滤…"));
    setFont(design::monoFont(13));
    setFixedHeight(kHeight);
    setClearButtonEnabled(false);
    // The box and the sign are painted below the text; the application's input rule (rounded, panel fill) is
    // not this field's look.
    setStyleSheet(QStringLiteral("QLineEdit#opsSearchField { background: transparent; border: none;"
                                 " border-radius: 0px; padding: 0px 8px 0px %1px; }")
                      .arg(kIconSpace));
    applyPalette();
    if (auto* theme = design::ThemeController::instance()) {
        connect(theme, &design::ThemeController::appearanceApplied, this, [this] { applyPalette(); });
    }
}

// QLineEdit draws text and placeholder from its QPalette, so the theme's colours have to be copied
// into it; the other roles stay as they were.
void OpsSearchField::applyPalette() {
    const design::VirelPalette p = design::VirelPalette::of(this);
    QPalette qp = palette();
    qp.setColor(QPalette::Text, p.text());
    qp.setColor(QPalette::PlaceholderText, p.textMuted());
    setPalette(qp);
}

void OpsSearchField::paintEvent(QPaintEvent* event) {
    {
        const design::VirelPalette p = design::VirelPalette::of(this);
        // Lives only within this block: it must be finished before QLineEdit::paintEvent() opens
        // its own painter on the same widget.
        QPainter painter(this);
        painter.fillRect(rect(), p.surface());
        painter.setPen(QPen(hasFocus() ? p.accent() : p.border(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const QRectF sign((kIconSpace - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        design::VirelIcon::material(QStringLiteral("search")).paint(painter, sign, p.textMuted());
    }
    QLineEdit::paintEvent(event);
}

}  // namespace virel
