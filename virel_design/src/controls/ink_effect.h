#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>

class QPainter;
class QPainterPath;
class QVariantAnimation;
class QWidget;

namespace virel::design {

// The press ripple and hover highlight of the kit's tappable controls: a circle that grows from the press
// point and fades on release, and a faint overlay while the pointer is over the control. It watches its host's
// events itself: a left press (or double click) while the host is enabled starts the ripple, a release while
// it is enabled ends it, and entering and leaving switch the overlay.
class InkEffect : public QObject {
  public:
    explicit InkEffect(QWidget* host);

    bool eventFilter(QObject* watched, QEvent* event) override;

    void press(const QPointF& pos);
    void release();
    void setHovered(bool hovered);
    bool isRippling() const;

    // Paints the overlay and the ripple in color (its alpha is replaced), clipped to shape.
    void paint(QPainter& painter, const QPainterPath& shape, const QColor& color) const;

  private:
    QWidget* host_;
    QVariantAnimation* grow_;
    QVariantAnimation* fade_;
    QPointF origin_;
    bool hovered_ = false;
    bool held_ = false;
};

}  // namespace virel::design
