#include "app/features/database/selectable_text.h"

#include "virel_design/src/virel_palette.h"

namespace virel {

SelectableText::SelectableText(const QString& text, const QFont& font, design::VirelColor color, QWidget* parent)
    : QLabel(parent), color_(std::move(color)) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(font);
    setText(text);
}

void SelectableText::paintEvent(QPaintEvent* event) {
    // The application's style sheet decides a label's colour, so the palette's goes in a sheet of its own, set
    // again only when the appearance changed it.
    const QString color = color_.resolve(design::VirelPalette::of(this)).name(QColor::HexArgb);
    if (color != shownColor_) {
        shownColor_ = color;
        setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color));
    }
    QLabel::paintEvent(event);
}

}  // namespace virel
