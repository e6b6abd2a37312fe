#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace virel::design {

namespace detail {
class SplitHandle;
class CollapsedStrip;
}  // namespace detail

// The widths of one expanded layout of a split of width W.
struct SplitLayout {
    int leading = 0;        // shown width of the leading pane
    int handle = 0;         // 6, less where the split is narrower than that
    int trailing = 0;       // the rest, never negative
    double upperBound = 0;  // U: the largest leading width this layout allows
};

// Leading width rule: U = (W - 80) clamped to min..max keeps 80 px for the trailing pane while the leading
// pane can shrink, but never takes the leading pane below min; the shown width is the stored one clamped to
// min..U. Where the split is narrower than min plus the handle, the leading pane gets what is left beside the
// handle and the trailing pane nothing; where the bounds cross (min > max) the smaller wins.
SplitLayout computeSplitLayout(int width, double storedLeading, double minLeading, double maxLeading);

// Two panes side by side: a leading pane of adjustable width and a trailing pane that takes the rest, with a
// 6-px handle between them to drag, and a button on it to collapse the leading pane to a 28-px strip. The
// caller owns the collapsed flag: the split only reports the user's request through onCollapsedChanged, and
// shows what setCollapsed says. The leading pane is built by its factory when shown and destroyed while
// collapsed; the requested width survives, so expanding restores it (clamped again).
class ResizableSplit : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHandleWidth = 6;
    static constexpr int kCollapsedWidth = 28;
    static constexpr int kTrailingReserve = 80;

    struct Options {
        double initialLeading = 340;
        double minLeading = 220;
        double maxLeading = 520;
        QString collapseTooltip;
        QString expandTooltip;
    };

    ResizableSplit(std::function<QWidget*()> leading, QWidget* trailing, Options options, bool collapsed = false,
                   std::function<void(bool)> onCollapsedChanged = {}, QWidget* parent = nullptr);

    void setCollapsed(bool collapsed);
    bool collapsed() const { return collapsed_; }
    void setOnCollapsedChanged(std::function<void(bool)> onCollapsedChanged);

    // The requested leading width (_leading) and the last expanded layout.
    double requestedLeading() const { return leading_; }
    const SplitLayout& lastLayout() const { return layout_; }
    // The leading pane, or nullptr while collapsed.
    QWidget* leadingPane() const { return leadingPane_; }
    QWidget* trailingPane() const { return trailing_; }
    QWidget* handle() const;
    QWidget* collapsedStrip() const;

    // A drag update of dx pixels on the handle.
    void dragBy(double dx);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class detail::SplitHandle;
    friend class detail::CollapsedStrip;

    void relayout();
    void requestCollapsed(bool collapsed);

    std::function<QWidget*()> buildLeading_;
    QPointer<QWidget> leadingPane_;
    QPointer<QWidget> trailing_;
    Options options_;
    bool collapsed_;
    std::function<void(bool)> onCollapsedChanged_;
    double leading_;
    SplitLayout layout_;
    detail::SplitHandle* handle_;
    detail::CollapsedStrip* strip_;
};

}  // namespace virel::design
