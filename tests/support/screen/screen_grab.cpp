/*
 * Writes widget grabs and finished images as PNG files into one folder fixed at build time, so a
 * name used twice overwrites the earlier picture.
 */
#include "tests/support/screen/screen_grab.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace virel::test {

namespace {

// <build>/screens/<name>.png, with its folder made.
QString screenPath(const QString& name) {
    const QString dir = QStringLiteral(VIREL_SCREENS_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

}  // namespace

QString grabToPng(QWidget* widget, const QString& name) {
    const QString path = screenPath(name);
    return widget->grab().save(path) ? path : QString();
}

void finishAnimations(QObject* root) {
    for (QAbstractAnimation* a : root->findChildren<QAbstractAnimation*>()) {
        // Qt reports a total duration of -1 for an animation that loops forever, so the second
        // test skips it.
        if (a->state() == QAbstractAnimation::Running && a->totalDuration() >= 0) {
            // A backward animation ends at time 0.
            a->setCurrentTime(a->direction() == QAbstractAnimation::Forward ? a->totalDuration() : 0);
        }
    }
}

QString savePng(const QImage& image, const QString& name) {
    const QString path = screenPath(name);
    return image.save(path) ? path : QString();
}

}  // namespace virel::test
