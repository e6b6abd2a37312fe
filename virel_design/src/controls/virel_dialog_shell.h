#pragma once

#include <QDialog>
#include <QPointer>

namespace virel::design {

class HudPanel;

// The height range of a dialog in a window of height H: at most 0.88 H, and at least 0.35 x 0.88 H clamped to
// 240..420. In a window too low for the lower bound (below about 273 px) the upper bound wins, so the dialog
// shrinks and its body scrolls; never negative.
struct DialogHeightBounds {
    double min = 0;
    double max = 0;
};
DialogHeightBounds dialogHeightBounds(double windowHeight);

// The frame of a dialog: a frameless, transparent dialog with a 24-px inset (outside its mask) holding a
// highlighted, expanded HudPanel with the title, the trailing control, the body (no padding) and the footer.
// Its panel is at most maxWidth wide (and no wider than the window less the insets) and as high as its content
// within the height bounds of its window, centred over the window; it fits again when the window or the content
// changes.
class VirelDialogShell : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kInset = 24;

    VirelDialogShell(const QString& title, QWidget* body, QWidget* footer = nullptr, QWidget* trailing = nullptr,
                     double maxWidth = 560, QWidget* parent = nullptr);

    HudPanel* panel() const { return panel_; }
    double maxWidth() const { return maxWidth_; }

    // The size of the window the dialog is bounded by: its parent's window, else its screen's available area.
    QSize boundingWindowSize() const;
    // Sizes and centres the dialog for the current window and content.
    void fitToWindow();

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    HudPanel* panel_;
    double maxWidth_;
    QPointer<QWidget> watchedWindow_;
    bool fitting_ = false;
};

}  // namespace virel::design
