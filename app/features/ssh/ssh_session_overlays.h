#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace virel {

namespace design {
class VirelLabel;
}

// The layers an SSH session's screen lays over its chrome and terminal.

// Under the welcome card: takes every pointer event while it is shown, so clicks around the card reach neither
// the chrome nor the terminal; paints the veil (the background at kVeil) and the card's shadow.
class WelcomeOverlay : public QWidget {
  public:
    static constexpr double kVeil = 0.55;

    explicit WelcomeOverlay(QWidget* parent) : QWidget(parent) {}
    // The card whose shadow it paints.
    QPointer<QWidget> card;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// The dark layer (black at kVeil) under the host-metrics panel in the overlay layout; a tap on it closes the
// panel.
class MetricsVeil : public QWidget {
  public:
    static constexpr double kVeil = 0.35;

    MetricsVeil(std::function<void()> onTap, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> onTap_;
};

// "已断开" at the foot of the terminal, on the panel colour at 0.92 inside a danger-coloured border.
class ClosedBanner : public QWidget {
  public:
    explicit ClosedBanner(QWidget* parent);
    design::VirelLabel* label() const { return label_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::VirelLabel* label_;
};

}  // namespace virel
