/*
 * Paints the frame and the icon itself and lets QLineEdit draw the text on top. The stylesheet
 * removes the native background and border, so it carries geometry but no theme colour. Frame and
 * icon colours are looked up at each paint, while text colours sit in the widget's palette and are
 * set again whenever the theme is applied.
 */
#include "app/features/database/db_filter_field.h"

#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_palette.h"

#include <QPainter>

namespace virel {

DbFilterField::DbFilterField(const QString& objectName, const QString& placeholder, const QFont& font,
                             design::VirelIcon icon, design::VirelColor iconColor, QWidget* parent)
    : QLineEdit(parent), icon_(std::move(icon)), iconColor_(std::move(iconColor)) {
    setObjectName(objectName);
    setPlaceholderText(placeholder);
    setFont(font);
    setFixedHeight(32);
    // The rule selects by object name, and its left padding of kIconSpace keeps the text clear of
    // the icon.
    setStyleSheet(QStringLiteral("QLineEdit#%1 { background: transparent; border: none; border-radius: 0px;"
                                 " padding: 0px 8px 0px %2px; }")
                      .arg(objectName)
                      .arg(kIconSpace));
    applyPalette();
    if (auto* theme = design::ThemeController::instance()) {
        connect(theme, &design::ThemeController::appearanceApplied, this, [this] { applyPalette(); });
    }
}

// The inner block ends the painter before QLineEdit::paintEvent opens its own on the same widget.
void DbFilterField::paintEvent(QPaintEvent* event) {
    {
        const design::VirelPalette p = design::VirelPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(hasFocus() ? p.accent() : p.border(), 1.0));
        painter.setBrush(p.surface());
        // The half-pixel inset centres the 1-pixel pen on whole pixels, so the border is neither
        // blurred nor cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        const QRectF sign((kIconSpace - kIconSize) / 2.0 + 2, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        icon_.paint(painter, sign, iconColor_.resolve(p));
    }
    QLineEdit::paintEvent(event);
}

void DbFilterField::applyPalette() {
    const design::VirelPalette p = design::VirelPalette::of(this);
    QPalette qp = palette();
    qp.setColor(QPalette::Text, p.text());
    qp.setColor(QPalette::PlaceholderText, p.textMuted());
    setPalette(qp);
}

}  // namespace virel
