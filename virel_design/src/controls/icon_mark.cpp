/*
 * Paints one shape function over a fixed square in a colour resolved again at each paint. An icon
 * is wrapped into such a function, so both constructors end in the same painting path.
 */
#include "virel_design/src/controls/icon_mark.h"

#include "virel_design/src/virel_palette.h"

#include <QPainter>

namespace virel::design {

IconMark::IconMark(VirelIcon icon, int size, VirelColor color, QWidget* parent)
    : IconMark([icon = std::move(icon)](QPainter& painter, const QRectF& rect,
                                        const QColor& c) { icon.paint(painter, rect, c); },
               size, std::move(color), parent) {}

IconMark::IconMark(Shape shape, int size, VirelColor color, QWidget* parent)
    : QWidget(parent), shape_(std::move(shape)), color_(std::move(color)) {
    setFixedSize(size, size);
}

void IconMark::setColor(VirelColor color) {
    color_ = std::move(color);
    // A fixed colour takes effect only once the source is gone, since color() asks the source
    // first.
    source_ = {};
    update();
}

// Passing an empty function returns the mark to the colour last stored in color_.
void IconMark::setColorSource(std::function<VirelColor()> source) {
    source_ = std::move(source);
    update();
}

QColor IconMark::color() const { return (source_ ? source_() : color_).resolve(VirelPalette::of(this)); }

IconMark::Shape IconMark::dot() {
    return [](QPainter& painter, const QRectF& rect, const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(rect);
    };
}

void IconMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    shape_(p, QRectF(rect()), color());
}

}  // namespace virel::design
