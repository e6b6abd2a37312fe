#pragma once

#include <QString>

class QImage;
class QObject;
class QWidget;

namespace virel::test {

// Grabs the widget to <build>/screens/<name>.png and returns the path (empty on failure).
QString grabToPng(QWidget* widget, const QString& name);

// Brings every running animation of a fixed length under root to its end, so that a grab shows the state the
// widgets are moving to and not whatever frame real time had reached (a chip that was just selected fills over
// 200 ms). Looping animations (spinners, pulses) go on.
void finishAnimations(QObject* root);

// Saves the picture to <build>/screens/<name>.png and returns the path (empty on failure).
QString savePng(const QImage& image, const QString& name);

}  // namespace virel::test
