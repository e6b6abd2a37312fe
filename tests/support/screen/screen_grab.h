#pragma once

#include <QString>

class QImage;
class QWidget;

namespace virel::test {

// Grabs the widget to <build>/screens/<name>.png and returns the path (empty on failure).
QString grabToPng(QWidget* widget, const QString& name);

// Saves the picture to <build>/screens/<name>.png and returns the path (empty on failure).
QString savePng(const QImage& image, const QString& name);

}  // namespace virel::test
