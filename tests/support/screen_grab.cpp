/*
 * Renders a widget into a PNG, creating the folder first because saving a pixmap does not create
 * missing directories.
 */
#include "tests/support/screen_grab.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace virel::test {

QString grabToPng(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(VIREL_SCREENS_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}

}  // namespace virel::test
