#pragma once

#include "virel_design/src/virel_palette.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QWidget>

namespace virel::test {

// The window dialogs and the assistant open over: the palette's page background, like the screens' frame.
class HostWindow : public QWidget {
  public:
    explicit HostWindow(QSize size = QSize(1100, 760)) { resize(size); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), design::VirelPalette::of(this).background());
    }
};

// The host window (with its child scrim) and every shown top-level window above it painted in at its place, as
// a user sees them.
inline QImage composeOver(QWidget& host, const QList<QWidget*>& windows) {
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    host.render(&image);
    const QPoint origin = host.mapToGlobal(QPoint(0, 0));
    for (QWidget* w : windows) {
        if (!w || !w->isVisible()) continue;
        QPainter p(&image);
        w->render(&p, w->mapToGlobal(QPoint(0, 0)) - origin, QRegion(), QWidget::DrawChildren);
    }
    return image;
}

}  // namespace virel::test
