#pragma once

#include <QImage>
#include <QWidget>

namespace virel::test {

// The widget's own pixels over transparency: QWidget::grab() fills the window background first, which would
// hide what a translucent control paints.
inline QImage ownPixels(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace virel::test
