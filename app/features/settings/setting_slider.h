#pragma once

#include <QSlider>

namespace virel {

// The horizontal slider of a settings row, over step indexes 0..divisions: a 4-px track, its part left of the
// handle in the accent colour, and a round handle in the accent. A press anywhere on the track moves the handle
// to the nearest step and drags it from there; the arrow keys move it one step. The wheel is left to the list
// around it, so that scrolling the list over a slider never changes a setting.
class SettingSlider : public QSlider {
    Q_OBJECT
  public:
    static constexpr int kHandleRadius = 9;
    static constexpr int kHeight = 36;

    explicit SettingSlider(int divisions, QWidget* parent = nullptr);

    // The centre of the handle at step index, in the slider's coordinates.
    QPoint positionOf(int index) const;
    // The step nearest to x.
    int indexAt(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    double trackLeft() const;
    double trackRight() const;
};

}  // namespace virel
