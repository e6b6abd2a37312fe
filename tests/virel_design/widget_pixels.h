#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace virel::test {

// The widget's own pixels over transparency: QWidget::grab() fills the window background first, which would
// hide what a translucent control paints.
inline QImage ownPixels(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Colour of a grabbed pixel against the expected (possibly translucent) colour, within rounding.
inline void expectColorNear(const QColor& actual, const QColor& expected, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.alpha(), expected.alpha(), 2);
    if (expected.alpha() < 8) return;  // channels of a nearly transparent pixel carry no information
    // Premultiplied storage quantises the channels of a faint pixel in steps of about 255 / alpha.
    const int tolerance = std::max(3, 255 / expected.alpha() + 1);
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
}

}  // namespace virel::test
