#pragma once

#include "app/features/ssh/frame_clock.h"
#include "app/features/ssh/terminal_input.h"
#include "app/features/ssh/terminal_painter.h"
#include "app/features/ssh/terminal_theme.h"
#include "virel_terminal/src/terminal_selection.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollBar;

namespace virel {

class TerminalModel;

// The Qt view of a terminal model: paints its screen and scroll-back cell by cell over a transparent
// background, sizes the model to the cells that fit, scrolls back by wheel and scroll bar, selects with the
// mouse into the shared selection, and turns keys and input-method text into input (TerminalInput).
//
// Output is never painted chunk by chunk: the model's change signal asks the frame clock for a frame, and the
// frame repaints the rows the model marked since the last one. Scrolled up, the view keeps showing the same
// lines while output arrives; input scrolls it back down.
class TerminalView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kScrollBarWidth = 10;
    // Text stands this far from the view's left edge and from the scroll bar; the grid the shell is told of
    // leaves both out.
    static constexpr int kPadding = 6;
    static constexpr int kWheelLines = 3;

    struct Options {
        TerminalInput::Clock clock;
        TerminalInput::ModifierSource modifiers;
        // The frame clock's timer and clock, for tests that step frames themselves.
        FrameClock::Clock frameClock;
        FrameClock::Schedule frameSchedule;
        // The primary selection: every mouse selection sets it and a middle click pastes it. Empty: the
        // platform's (QClipboard::Selection), where it has one.
        std::function<void(const QString&)> setPrimarySelection;
        std::function<QString()> primarySelection;
    };

    // The model and selection must outlive the view; owner, when given, is kept alive by it.
    TerminalView(TerminalModel& model, TerminalSelection& selection, QWidget* parent = nullptr, Options options = {},
                 std::shared_ptr<void> owner = {});
    ~TerminalView() override;

    void setTheme(const TerminalTheme& theme);
    const TerminalTheme& theme() const { return cellPainter_.theme(); }
    // Lines are 1.2 times the font size apart; the model is resized to the cells that then fit.
    void setFontSize(double fontSize);
    double fontSize() const { return cellPainter_.fontSize(); }
    const QFont& font() const { return cellPainter_.font(); }
    double lineHeight() const { return cellPainter_.lineHeight(); }
    double cellWidth() const { return cellPainter_.cellWidth(); }
    // The size that holds a grid of that many cells at the font size, with the padding and the scroll bar.
    QSize sizeForCells(int columns, int rows) const;

    // Called when a press on the terminal is released without a drag; none (the default) ignores taps.
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

    TerminalInput& input() { return input_; }
    // The input method's text being composed, drawn at the cursor; empty when none.
    const QString& preedit() const { return preedit_; }
    bool isComposing() const { return !preedit_.isEmpty(); }

    // The rectangle of a cell of the shown rows, and of the cursor's cell.
    QRectF cellRect(int row, int column) const;
    QRect cursorRect() const;
    // The line shown in the top row, in the model's numbering.
    qint64 topLine() const;
    bool isFollowingOutput() const { return !scrolledTop_.has_value(); }
    // Positive scrolls towards older lines.
    void scrollLines(int lines);
    void scrollToBottom();
    QScrollBar* scrollBar() const { return scrollBar_; }

    // The view's shortcuts: Ctrl+Shift+C copies, Ctrl+Shift+V and Shift+Insert paste, Ctrl+Shift+A selects the
    // screen (Ctrl+A and Ctrl+V belong to the shell: line start, a multiplexer's prefix, quoted insert), and
    // Shift+PageUp / PageDown / Home / End scroll the scroll-back. A middle click pastes the primary selection.
    void copySelection();
    void pasteClipboard();
    void pastePrimarySelection();
    void selectAll();

    FrameClock& frameClock() { return *frames_; }
    // How often the view was painted.
    quint64 paintCount() const { return paints_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    KeyEventResult handleShortcut(const QKeyEvent& event);
    void pasteText(const QString& text);
    void onFrame();
    void updateGeometryOfCells();
    void syncScrollBar();
    void setTop(std::optional<qint64> top);
    void onScrollBarMoved(int value);
    TerminalPoint pointAt(const QPointF& position) const;
    int gridWidth() const;
    int cursorDisplayRow() const;

    TerminalModel& model_;
    TerminalSelection& selection_;
    std::shared_ptr<void> owner_;
    TerminalInput input_;
    FrameClock* frames_;
    QScrollBar* scrollBar_;
    TerminalPainter cellPainter_;
    std::optional<qint64> scrolledTop_;
    std::function<void()> onTap_;
    std::function<void(const QString&)> setPrimary_;
    std::function<QString()> primary_;
    QString preedit_;
    bool pressed_ = false;
    bool dragged_ = false;
    QPointF pressAt_;
    int lastCursorRow_ = -1;
    int wheelRest_ = 0;
    quint64 paints_ = 0;
};

}  // namespace virel
