/*
 * Arranges a leading pane, a drag handle and a trailing pane, or a narrow strip and the trailing
 * pane while collapsed. Construction, resizing, dragging and setCollapsed all end in relayout,
 * which alone sets geometry and visibility and creates or drops the leading pane. The width
 * arithmetic sits apart in computeSplitLayout, which touches no widget. A chevron click goes
 * through requestCollapsed to the owner's callback, and the split changes only once setCollapsed
 * is called.
 */
#include "virel_design/src/controls/resizable_split.h"

#include "virel_design/src/bounded_clamp.h"
#include "virel_design/src/virel_icon.h"
#include "virel_design/src/virel_palette.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace virel::design {

using design::boundedClamp;
using design::VirelIcon;
using design::VirelPalette;
using design::withAlpha;

// The three widths add up to the split's width. With width 400, stored 340 and bounds 220..520,
// the upper bound is 400 - 80 = 320, so leading is 320, handle 6 and trailing 74: the reserve of
// 80 also holds the handle.
SplitLayout computeSplitLayout(int width, double storedLeading, double minLeading, double maxLeading) {
    const int w = std::max(0, width);
    const double lo = std::min(minLeading, maxLeading);
    SplitLayout out;
    out.upperBound = boundedClamp(w - ResizableSplit::kTrailingReserve, lo, maxLeading);
    double shown = boundedClamp(storedLeading, lo, out.upperBound);
    // Lets the handle win over the minimum: at width 200 with a minimum of 220, leading becomes
    // 194, the handle keeps 6 and trailing gets 0.
    shown = std::min(shown, std::max(0.0, static_cast<double>(w - ResizableSplit::kHandleWidth)));
    // Rounding down gives a fraction of a pixel to the trailing pane.
    out.leading = static_cast<int>(std::floor(std::max(0.0, shown)));
    // Below 6 px the handle takes what there is: at width 4 leading is 0 and the handle 4.
    out.handle = std::min(ResizableSplit::kHandleWidth, w - out.leading);
    out.trailing = std::max(0, w - out.leading - out.handle);
    return out;
}

namespace detail {
namespace {

// The compact icon buttons of the handle and the strip: a tinted chevron centred in the button, no frame.
class ChevronButton : public QAbstractButton {
  public:
    ChevronButton(const QString& icon, int iconSize, design::VirelColorRole role, QSize size, QWidget* parent)
        : QAbstractButton(parent), icon_(VirelIcon::material(icon)), iconSize_(iconSize), role_(role) {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
        // Reached with the Tab key; a click does not take the focus away from a pane.
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint on enter and leave, which the hover tint in paintEvent depends on.
        setAttribute(Qt::WA_Hover);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const VirelPalette p = VirelPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) painter.fillRect(rect(), withAlpha(p.text(), isDown() ? 0.12 : 0.08));
        const QRectF box((width() - iconSize_) / 2.0, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
        icon_.paint(painter, box, p.color(role_));
    }

  private:
    VirelIcon icon_;
    int iconSize_;
    design::VirelColorRole role_;
};

constexpr int kGripWidth = 2;
constexpr int kGripHeight = 28;

}  // namespace

// The strip between the panes: drag it to resize, press its chevron to collapse.
class SplitHandle : public QWidget {
  public:
    explicit SplitHandle(ResizableSplit* split) : QWidget(split), split_(split) {
        setObjectName(QStringLiteral("splitHandle"));
        setCursor(Qt::SplitHCursor);
        collapse_ = new ChevronButton(QStringLiteral("chevron_left"), 14, design::VirelColorRole::textMuted,
                                      QSize(ResizableSplit::kHandleWidth, 24), this);
        collapse_->setObjectName(QStringLiteral("splitCollapse"));
        collapse_->move(0, 4);
        connect(collapse_, &QAbstractButton::clicked, this, [this] { split_->requestCollapsed(true); });
    }

    void setTooltip(const QString& text) { collapse_->setToolTip(text); }

  protected:
    void paintEvent(QPaintEvent*) override {
        const VirelPalette p = VirelPalette::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), withAlpha(p.border(), 0.65));
        // The grip, centred in the height below the button.
        const int top = collapse_->geometry().bottom() + 1;
        const double y = top + (height() - top - kGripHeight) / 2.0;
        painter.fillRect(QRectF((width() - kGripWidth) / 2.0, y, kGripWidth, kGripHeight), withAlpha(p.accent(), 0.45));
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        dragging_ = true;
        // Global coordinates are needed because the handle moves with the drag; a local x would
        // shift along with it and distort the next step.
        lastX_ = event->globalPosition().x();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) return QWidget::mouseMoveEvent(event);
        const double x = event->globalPosition().x();
        const double dx = x - lastX_;
        // Each move reports only the step since the previous one, so the sum of the steps follows
        // the pointer.
        lastX_ = x;
        split_->dragBy(dx);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) dragging_ = false;
        QWidget::mouseReleaseEvent(event);
    }

  private:
    ResizableSplit* split_;
    QAbstractButton* collapse_;
    bool dragging_ = false;
    double lastX_ = 0;
};

// The 28-px strip in place of a collapsed leading pane, with the chevron that expands it again.
class CollapsedStrip : public QWidget {
  public:
    explicit CollapsedStrip(ResizableSplit* split) : QWidget(split), split_(split) {
        setObjectName(QStringLiteral("splitCollapsedStrip"));
        expand_ = new ChevronButton(QStringLiteral("chevron_right"), 18, design::VirelColorRole::accent,
                                    QSize(ResizableSplit::kCollapsedWidth, 28), this);
        expand_->setObjectName(QStringLiteral("splitExpand"));
        expand_->move(0, 6);
        connect(expand_, &QAbstractButton::clicked, this, [this] { split_->requestCollapsed(false); });
    }

    void setTooltip(const QString& text) { expand_->setToolTip(text); }

  protected:
    void paintEvent(QPaintEvent*) override {
        const VirelPalette p = VirelPalette::of(this);
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, ResizableSplit::kCollapsedWidth, height()), p.panel());
        // This line lies just past the 28 px, which is why relayout gives the strip
        // kCollapsedWidth + 1.
        painter.fillRect(QRect(ResizableSplit::kCollapsedWidth, 0, 1, height()), p.border());
    }

  private:
    ResizableSplit* split_;
    QAbstractButton* expand_;
};

}  // namespace detail

// leading_ is initialised from options_, not from the moved-from parameter, so options_ must stay
// declared before leading_ in the class.
ResizableSplit::ResizableSplit(std::function<QWidget*()> leading, QWidget* trailing, Options options, bool collapsed,
                               std::function<void(bool)> onCollapsedChanged, QWidget* parent)
    : QWidget(parent),
      buildLeading_(std::move(leading)),
      trailing_(trailing),
      options_(std::move(options)),
      collapsed_(collapsed),
      onCollapsedChanged_(std::move(onCollapsedChanged)),
      leading_(options_.initialLeading) {
    // Both children must exist before relayout runs, since it uses them without a null check.
    handle_ = new detail::SplitHandle(this);
    handle_->setTooltip(options_.collapseTooltip);
    strip_ = new detail::CollapsedStrip(this);
    strip_->setTooltip(options_.expandTooltip);
    // setParent hides a widget, so relayout has to show the pane again.
    if (trailing_) trailing_->setParent(this);
    relayout();
}

QWidget* ResizableSplit::handle() const { return handle_; }
QWidget* ResizableSplit::collapsedStrip() const { return strip_; }

// Does not call onCollapsedChanged_, so an owner can call this from that callback without a loop.
void ResizableSplit::setCollapsed(bool collapsed) {
    if (collapsed_ == collapsed) return;
    collapsed_ = collapsed;
    relayout();
}

void ResizableSplit::setOnCollapsedChanged(std::function<void(bool)> onCollapsedChanged) {
    onCollapsedChanged_ = std::move(onCollapsedChanged);
}

// Leaves collapsed_ alone; without a callback a click on either chevron has no effect.
void ResizableSplit::requestCollapsed(bool collapsed) {
    if (onCollapsedChanged_) onCollapsedChanged_(collapsed);
}

void ResizableSplit::dragBy(double dx) {
    // A NaN or infinite step is dropped before it can reach the stored width. While collapsed,
    // layout_ still describes the last expanded state, so there is nothing to drag against.
    if (collapsed_ || !std::isfinite(dx)) return;
    // Clamped to the bounds of the last layout, so that dragging back moves at once from a bound.
    leading_ = boundedClamp(leading_ + dx, std::min(options_.minLeading, options_.maxLeading), layout_.upperBound);
    relayout();
}

QSize ResizableSplit::sizeHint() const {
    const QSize trailing = trailing_ ? trailing_->sizeHint() : QSize(0, 0);
    // Uses the requested width, not the shown one: 340 stored and a trailing hint of 300 give 340
    // + 6 + 300 = 646.
    const int leading = collapsed_ ? kCollapsedWidth + 1 : static_cast<int>(leading_) + kHandleWidth;
    return QSize(leading + std::max(trailing.width(), kTrailingReserve), trailing.height());
}

// Lets a parent layout squeeze the split below minLeading; computeSplitLayout copes with such
// widths.
QSize ResizableSplit::minimumSizeHint() const { return QSize(0, 0); }

void ResizableSplit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Safe to repeat: an existing leading pane is reused, and only its geometry is set again.
void ResizableSplit::relayout() {
    const int w = width();
    const int h = height();
    if (collapsed_) {
        if (leadingPane_) {
            // The leading pane is not kept while collapsed; deleted later in case the request came from it.
            leadingPane_->hide();
            leadingPane_->deleteLater();
            // Cleared at once although the deletion is still pending, so expanding before then
            // builds a new pane instead of reviving the old one.
            leadingPane_ = nullptr;
        }
        handle_->hide();
        const int strip = std::min(w, kCollapsedWidth + 1);
        strip_->setGeometry(0, 0, strip, h);
        strip_->show();
        if (trailing_) {
            trailing_->setGeometry(strip, 0, std::max(0, w - strip), h);
            trailing_->show();
        }
        // layout_ is not touched on this path, so lastLayout() keeps the last expanded widths.
        return;
    }
    strip_->hide();
    // leadingPane_ is a QPointer, so a pane deleted elsewhere reads as null and is built anew
    // here. The factory may also return null; its space then stays empty.
    if (!leadingPane_ && buildLeading_) {
        leadingPane_ = buildLeading_();
        if (leadingPane_) leadingPane_->setParent(this);
    }
    // The clamped result goes to layout_ and leading_ keeps the request, so a split that was
    // narrowed regains its old width when widened.
    layout_ = computeSplitLayout(w, leading_, options_.minLeading, options_.maxLeading);
    if (leadingPane_) {
        leadingPane_->setGeometry(0, 0, layout_.leading, h);
        leadingPane_->show();
    }
    handle_->setGeometry(layout_.leading, 0, layout_.handle, h);
    handle_->show();
    // A pane built after the handle would otherwise lie above it in the stacking order.
    handle_->raise();
    if (trailing_) {
        trailing_->setGeometry(layout_.leading + layout_.handle, 0, layout_.trailing, h);
        trailing_->setVisible(layout_.trailing > 0);
    }
}

}  // namespace virel::design
