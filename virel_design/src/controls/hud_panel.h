#pragma once

#include <QMargins>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace virel::design {

class VirelLabel;

// The kit's panel: a chamfered outline (top-left and bottom-right corners cut at 45 degrees, 10 px along each
// edge) filled with a gradient over the surface colour, an optional title row with a marker and a trailing
// control, the content inside its padding, and an optional footer on a band of the panel colour. The panel
// takes its content's height, or with expand the full height with the content filling what remains.
// The content and footer sit inside the 1-px border; they should leave the cut corners free. The panel owns
// its child, trailing control and footer; replacing one deletes the old one.
class HudPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kChamfer = 10;

    explicit HudPanel(QWidget* child = nullptr, QWidget* parent = nullptr);

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    void setPadding(const QMargins& padding);
    QMargins padding() const { return padding_; }
    // An empty title removes the title row.
    void setTitle(const QString& title);
    QString title() const;
    void setTrailing(QWidget* trailing);
    void setHighlighted(bool highlighted);
    bool highlighted() const { return highlighted_; }
    void setExpand(bool expand);
    bool expand() const { return expand_; }
    void setFooter(QWidget* footer);
    QWidget* footer() const { return footer_; }

    // The outline of a panel of this size.
    static QPainterPath chamferPath(const QRectF& rect);
    // The same outline as a region of whole pixels (a window's mask).
    static QRegion chamferRegion(const QRect& rect);
    // Whether a widget's outline is the panel's: every panel, and a widget that draws chamferPath over its whole
    // rectangle and says so with markChamfered. A window that shows only such a widget masks itself to the
    // outline, so that the cut corners show what lies beneath (without a compositor they would show black).
    static void markChamfered(QWidget* widget);
    static bool isChamfered(const QWidget* widget);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Puts widget into slot and into the layout, deleting the old one; false when it was already there.
    bool replace(QPointer<QWidget>& slot, QWidget* widget, QBoxLayout* into, int stretch, Qt::Alignment alignment = {});

    QVBoxLayout* column_;
    QWidget* titleRow_;
    QHBoxLayout* titleLayout_;
    VirelLabel* titleLabel_;
    QWidget* contentBox_;
    QVBoxLayout* contentLayout_;
    QWidget* footerBox_;
    QVBoxLayout* footerLayout_;
    QPointer<QWidget> child_;
    QPointer<QWidget> trailing_;
    QPointer<QWidget> footer_;
    QMargins padding_{14, 14, 14, 14};
    bool highlighted_ = false;
    bool expand_ = false;
};

}  // namespace virel::design
