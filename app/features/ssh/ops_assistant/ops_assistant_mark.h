#pragma once

#include <QColor>
#include <QLineF>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <optional>

class QPainter;

namespace virel {

// The operations assistant's glyph: a slightly flattened hexagon with a pointed top, a bar across its upper half
// and a small square below the bar. With s the shorter side: radius r = 0.36 s around (0.5 s, 0.48 s).
class OpsAssistantPainter {
  public:
    OpsAssistantPainter(QColor color, QColor accentColor) : color_(color), accentColor_(accentColor) {}

    void paint(QPainter& painter, const QSizeF& size) const;

    // A new painter has to repaint only when one of its colours differs from the previous painter's.
    bool shouldRepaint(const OpsAssistantPainter& previous) const {
        return color_ != previous.color_ || accentColor_ != previous.accentColor_;
    }

    const QColor& color() const { return color_; }
    const QColor& accentColor() const { return accentColor_; }

    // The geometry paint() draws, for a canvas whose shorter side is s.
    static std::array<QPointF, 6> hexagonCorners(double s);
    static QLineF bar(double s);
    static QRectF square(double s);
    // Outline: at least 1.1 wide, mitred corners. Bar: at least 1.0 wide, square ends.
    static QPen outlinePen(double s, const QColor& color);
    static QPen barPen(double s, const QColor& color);

  private:
    QColor color_;
    QColor accentColor_;
};

// The glyph as a control of size x size: the outline in textMuted when disabled, else accent when active, else
// textSecondary; the square always in accent at alpha 0.95. The picture is kept and drawn afresh only when one
// of its colours, its size or the pixel ratio changed.
class OpsAssistantMark : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kSquareAlpha = 0.95;

    explicit OpsAssistantMark(int size, bool active = false, bool disabled = false, QWidget* parent = nullptr);

    int markSize() const { return size_; }
    bool active() const { return active_; }
    void setActive(bool active);
    // Named apart from QWidget::setDisabled: the glyph only shows the state of the control it sits on.
    bool markDisabled() const { return disabled_; }
    void setMarkDisabled(bool disabled);

    // The painter for the palette the glyph is shown in.
    OpsAssistantPainter currentPainter() const;
    // How often the picture was drawn afresh (for tests of the cache).
    int renderCount() const { return renders_; }

    QSize sizeHint() const override { return QSize(size_, size_); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void updateIfChanged();

    int size_;
    bool active_;
    bool disabled_;
    QPixmap cache_;
    qreal cachedRatio_ = 0;
    std::optional<OpsAssistantPainter> cachedPainter_;
    int renders_ = 0;
};

}  // namespace virel
