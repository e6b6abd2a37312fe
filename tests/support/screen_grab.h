#pragma once

#include <QString>

class QWidget;

namespace virel::test {

// Grabs the widget to <build>/screens/<name>.png and returns the path (empty on failure).
QString grabToPng(QWidget* widget, const QString& name);

}  // namespace virel::test
