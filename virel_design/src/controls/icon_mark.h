#pragma once

#include "virel_design/src/virel_color.h"
#include "virel_design/src/virel_icon.h"

#include <QWidget>

#include <functional>

namespace virel::design {

// A mark of a fixed size in one colour: an icon of the kit, or a shape a function paints (a screen's own glyph,
// a dot). The colour is a role or a value, or asked of a function at every paint for a mark that shows its
// owner's state; the owner repaints it when that state changes.
class IconMark : public QWidget {
    Q_OBJECT
  public:
    using Shape = std::function<void(QPainter& painter, const QRectF& rect, const QColor& color)>;

    IconMark(VirelIcon icon, int size, VirelColor color, QWidget* parent = nullptr);
    IconMark(Shape shape, int size, VirelColor color, QWidget* parent = nullptr);

    void setColor(VirelColor color);
    void setColorSource(std::function<VirelColor()> source);
    QColor color() const;

    // A filled circle, for status dots.
    static Shape dot();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Shape shape_;
    VirelColor color_;
    std::function<VirelColor()> source_;
};

}  // namespace virel::design
