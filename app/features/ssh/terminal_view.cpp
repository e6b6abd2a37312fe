/*
 * Ties a terminal model to a Qt widget. Damage and selection signals ask for a frame, onFrame
 * turns the damage into update regions, and paintEvent draws the rows in them through the painter.
 * Scroll requests end in setTop; scrolledTop_ is empty while the view follows the output and
 * otherwise holds a line number in the model's numbering. Keys go from event to keyPressEvent to
 * the input object, which calls back into handleShortcut. A new size or font recomputes the grid
 * and resizes the model if the grid changed.
 */
#include "app/features/ssh/terminal_view.h"

#include "virel_design/src/virel_palette.h"
#include "virel_terminal/src/terminal_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace virel {

namespace {

// A typed text that goes to the shell as text: no control characters (those keys have their own input).
bool isTypedText(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // One control character, C1 controls (0x80 to 0x9f) included, rejects the whole text.
        // Surrogate halves pass, so an emoji counts as typed text.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f)) return false;
    }
    return true;
}

}  // namespace

TerminalView::TerminalView(TerminalModel& model, TerminalSelection& selection, QWidget* parent, Options options,
                           std::shared_ptr<void> owner)
    : QWidget(parent),
      model_(model),
      selection_(selection),
      owner_(std::move(owner)),
      input_(model, std::move(options.clock), std::move(options.modifiers)),
      setPrimary_(std::move(options.setPrimarySelection)),
      primary_(std::move(options.primarySelection)) {
    // Where the clipboard has no selection mode, setting does nothing and reading gives an empty
    // text, which pasteText does not send to the model.
    if (!setPrimary_) {
        setPrimary_ = [](const QString& text) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            if (clipboard && clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
        };
    }
    if (!primary_) {
        primary_ = [] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            return clipboard && clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
        };
    }
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // The background stays transparent, so Qt has to paint what lies behind the view before
    // paintEvent runs.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    frames_ = new FrameClock([this] { onFrame(); }, this, FrameClock::displayInterval(), std::move(options.frameClock),
                             std::move(options.frameSchedule));
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setCursor(Qt::ArrowCursor);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &TerminalView::onScrollBarMoved);

    input_.setShortcutHandler([this](const QKeyEvent& event) { return handleShortcut(event); });
    input_.setScrollToBottom([this] { scrollToBottom(); });
    connect(&model_, &TerminalModel::damaged, this, [this] { frames_->request(); });
    connect(&selection_, &TerminalSelection::changed, this, [this] { frames_->request(); });

    // These calls need scrollBar_ to exist already, as setFontSize and syncScrollBar both work on
    // it. Feeding the painter its own default size makes it work out the font and cell metrics.
    setTheme(TerminalTheme::fromPalette(design::VirelPalette::dark(), false));
    setFontSize(cellPainter_.fontSize());
    syncScrollBar();
    // The model signals damage once until it is taken: output written before the view existed (the handle's
    // banner) must be taken by a first frame, or no later output would ever ask for one.
    frames_->request();
}

TerminalView::~TerminalView() = default;

void TerminalView::setTheme(const TerminalTheme& theme) {
    cellPainter_.setTheme(theme);
    update();
}

// The order matters: the grid is computed from the new cell metrics, and updateGeometry then tells
// a parent layout that the size hints, which rest on the same metrics, have changed.
void TerminalView::setFontSize(double fontSize) {
    cellPainter_.setFontSize(fontSize);
    updateGeometryOfCells();
    updateGeometry();
    update();
}

// Rounds up so that the grid computed back from this size does not lose a column or row. With
// cells 8 wide and 15.6 high, 80 by 24 gives 640 + 10 + 12 = 662 by ceil(374.4) = 375.
QSize TerminalView::sizeForCells(int columns, int rows) const {
    return QSize(static_cast<int>(std::ceil(columns * cellPainter_.cellWidth())) + kScrollBarWidth + 2 * kPadding,
                 static_cast<int>(std::ceil(rows * cellPainter_.lineHeight())));
}

QSize TerminalView::sizeHint() const { return sizeForCells(80, 24); }

QSize TerminalView::minimumSizeHint() const { return sizeForCells(1, 1); }

int TerminalView::gridWidth() const { return std::max(0, width() - kScrollBarWidth - 2 * kPadding); }

void TerminalView::updateGeometryOfCells() {
    scrollBar_->setGeometry(width() - kScrollBarWidth, 0, kScrollBarWidth, height());
    // A view that was never given a size has Qt's placeholder geometry (100 x 30): a grid of that size would
    // reach the shell as a window change of about eleven columns by one row, which the remote line editor may
    // not survive (bash aborts with a corrupted heap once a line is entered at that size).
    if (!testAttribute(Qt::WA_Resized)) return;
    if (width() <= kScrollBarWidth || height() <= 0) return;
    const int columns = std::max(1, static_cast<int>(std::floor(gridWidth() / cellPainter_.cellWidth())));
    // The small addition keeps a row when the height is an exact multiple of the line height but
    // the division lands just under the whole number, as 78 / 15.6 might land just under 5.
    const int rows = std::max(1, static_cast<int>(std::floor(height() / cellPainter_.lineHeight() + 1e-9)));
    // Most pixel-sized changes leave the grid as it was, and the model is then not resized.
    if (columns != model_.columns() || rows != model_.rows()) model_.resize(columns, rows);
    syncScrollBar();
}

void TerminalView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateGeometryOfCells();
}

// The alternate screen has no scroll-back, so it ignores scrolledTop_ without clearing it: the old
// position shows again afterwards unless setTop ran in between. The clamp covers a stored line
// that the history has since dropped.
qint64 TerminalView::topLine() const {
    if (!scrolledTop_ || model_.isAlternateScreen()) return model_.screenTop();
    return std::clamp(*scrolledTop_, model_.firstLine(), model_.screenTop());
}

void TerminalView::setTop(std::optional<qint64> top) {
    if (top && (*top >= model_.screenTop() || model_.isAlternateScreen())) top.reset();
    if (top) top = std::max(*top, model_.firstLine());
    if (top == scrolledTop_) return;
    scrolledTop_ = top;
    syncScrollBar();
    update();
}

void TerminalView::scrollLines(int lines) { setTop(topLine() - lines); }

void TerminalView::scrollToBottom() { setTop(std::nullopt); }

void TerminalView::syncScrollBar() {
    // Changing the range or value emits valueChanged, which would reach onScrollBarMoved and be
    // taken for the user's own scrolling.
    const QSignalBlocker blocker(scrollBar_);
    const bool alternate = model_.isAlternateScreen();
    const qint64 history = alternate ? 0 : model_.screenTop() - model_.firstLine();
    scrollBar_->setRange(0, static_cast<int>(history));
    scrollBar_->setPageStep(model_.rows());
    scrollBar_->setSingleStep(1);
    scrollBar_->setValue(static_cast<int>(topLine() - model_.firstLine()));
    // Nothing to scroll back to: no bar to look at either.
    scrollBar_->setVisible(history > 0);
}

// The bar counts from the oldest kept line, so its value is an offset and not a line number.
// Dragged to the end of an up-to-date range, it gives the screen's top, which setTop stores as
// following the output.
void TerminalView::onScrollBarMoved(int value) { setTop(model_.firstLine() + value); }

void TerminalView::onFrame() {
    const TerminalDamage damage = model_.takeDamage();
    // The model may have dropped the line the view was held at; the oldest line still kept takes
    // its place.
    if (scrolledTop_ && *scrolledTop_ < model_.firstLine()) scrolledTop_ = model_.firstLine();
    syncScrollBar();
    // The cells only: the scroll bar repaints itself when what it shows changes, and a flood that scrolls
    // every frame would otherwise repaint it (and the backdrop under it) every frame too.
    const QRect cells(0, 0, width() - kScrollBarWidth, height());
    // The damaged rows are used as view rows below, which fits only while the view's top is the
    // screen's top. Scrolled back, the whole cell area is repainted instead.
    if (!isFollowingOutput() || damage.all) {
        update(cells);
        return;
    }
    QRegion region;
    auto addRow = [&](int row) {
        if (row < 0 || row >= model_.rows()) return;
        // Line heights are fractional, so the rectangle is widened to whole pixels. At 15.6, row 1
        // spans 15.6 to 31.2: it starts at pixel 15 and needs 16 + 1 pixels to reach pixel 31.
        region += QRect(0, static_cast<int>(std::floor(row * cellPainter_.lineHeight())), width() - kScrollBarWidth,
                        static_cast<int>(std::ceil(cellPainter_.lineHeight())) + 1);
    };
    for (int row : damage.rows) addRow(row);
    // The cursor's old and new rows, and everything a selection covers, may have changed too.
    addRow(lastCursorRow_);
    addRow(cursorDisplayRow());
    if (selection_.isActive()) {
        update(cells);
        return;
    }
    if (!region.isEmpty()) update(region);
}

// Counted from the top line shown, so scrolling back pushes the cursor down: 30 lines back, screen
// row 5 becomes 35. The result can lie past the last row, and addRow and paintEvent check for
// that.
int TerminalView::cursorDisplayRow() const {
    return static_cast<int>(model_.screenTop() + model_.cursor().row - topLine());
}

QRectF TerminalView::cellRect(int row, int column) const {
    return QRectF(kPadding + column * cellPainter_.cellWidth(), row * cellPainter_.lineHeight(),
                  cellPainter_.cellWidth(), cellPainter_.lineHeight());
}

QRect TerminalView::cursorRect() const {
    const TerminalCursor cursor = model_.cursor();
    return cellRect(cursorDisplayRow(), cursor.column).toAlignedRect();
}

void TerminalView::paintEvent(QPaintEvent* event) {
    ++paints_;
    QPainter painter(this);
    const QRect area = event->rect();
    const int firstRow = std::max(0, static_cast<int>(std::floor(area.top() / cellPainter_.lineHeight())));
    const int lastRow =
        std::min(model_.rows() - 1, static_cast<int>(std::floor(area.bottom() / cellPainter_.lineHeight())));
    const auto range = selection_.range();
    const qint64 top = topLine();
    // Keeps glyphs wider than their cell out of the padding and the scroll bar. It is set before
    // the translation, so it is in the view's own coordinates.
    painter.setClipRect(QRect(kPadding, 0, gridWidth(), height()));
    // Rows are painted from the grid's own origin; the cursor is placed by cellRect, which includes the padding.
    painter.translate(kPadding, 0);
    for (int row = firstRow; row <= lastRow; ++row) {
        const qint64 number = top + row;
        cellPainter_.paintRow(painter, model_, row, model_.line(number), number, range);
    }
    painter.translate(-kPadding, 0);
    const int cursorRow = cursorDisplayRow();
    if (cursorRow >= 0 && cursorRow < model_.rows()) {
        cellPainter_.paintCursor(painter, model_, cellRect(cursorRow, model_.cursor().column), preedit_, hasFocus());
    }
    // The next onFrame repaints this row too, which erases the cursor there once it has moved on.
    lastCursorRow_ = cursorDisplayRow();
}

KeyEventResult TerminalView::handleShortcut(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) return KeyEventResult::ignored;
    // The keypad flag is masked out, so PageUp on the keypad matches as well. The comparisons
    // below are exact: Ctrl+Shift+Alt+C is not a copy.
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    const int key = event.key();
    if (ctrlShift && key == Qt::Key_C) {
        copySelection();
        return KeyEventResult::handled;
    }
    if ((ctrlShift && key == Qt::Key_V) || (mods == Qt::ShiftModifier && key == Qt::Key_Insert)) {
        pasteClipboard();
        return KeyEventResult::handled;
    }
    if (ctrlShift && key == Qt::Key_A) {
        selectAll();
        return KeyEventResult::handled;
    }
    if (mods == Qt::ShiftModifier) {
        switch (key) {
            case Qt::Key_PageUp:
                scrollLines(model_.rows());
                return KeyEventResult::handled;
            case Qt::Key_PageDown:
                scrollLines(-model_.rows());
                return KeyEventResult::handled;
            case Qt::Key_Home:
                setTop(model_.firstLine());
                return KeyEventResult::handled;
            case Qt::Key_End:
                scrollToBottom();
                return KeyEventResult::handled;
            default:
                break;
        }
    }
    return KeyEventResult::ignored;
}

void TerminalView::copySelection() {
    // Without a selection the clipboard keeps what it held.
    if (!selection_.isActive()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(selection_.text());
}

void TerminalView::pasteClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    pasteText(clipboard ? clipboard->text() : QString());
}

void TerminalView::pastePrimarySelection() { pasteText(primary_()); }

// An empty text sends nothing and leaves the scroll position alone, but the selection is cleared
// either way. That comes last, after the text has been read and sent.
void TerminalView::pasteText(const QString& text) {
    if (!text.isEmpty()) {
        model_.paste(text);
        scrollToBottom();
    }
    selection_.clear();
}

void TerminalView::selectAll() { selection_.selectScreen(); }

// Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press, which then arrives
// in keyPressEvent.
bool TerminalView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the terminal takes must not fire the window's shortcuts first (Ctrl+W erases a word in the shell).
        auto* key = static_cast<QKeyEvent*>(event);
        if (isComposing() || terminalKeyForQtKey(key->key(), key->modifiers().testFlag(Qt::KeypadModifier)) ||
            isTypedText(key->text())) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
    // During a composition the key belongs to the input method.
    if (isComposing()) {
        event->accept();
        return;
    }
    // The input object goes first, so that shortcuts and special keys are dealt with before the
    // key's text is considered; only a key it ignores can be inserted as text.
    const KeyEventResult result = input_.handleKeyEvent(*event);
    if (result != KeyEventResult::ignored) {
        event->accept();
        return;
    }
    // What the platform's text input would have inserted for a plain key: its text.
    if (isTypedText(event->text())) {
        input_.onInsert(event->text());
        event->accept();
        return;
    }
    event->ignore();
}

void TerminalView::keyReleaseEvent(QKeyEvent* event) {
    // While composing, the short circuit keeps the release from the input object, just as
    // keyPressEvent keeps the press from it.
    if (isComposing() || input_.handleKeyEvent(*event) != KeyEventResult::ignored) {
        event->accept();
        return;
    }
    event->ignore();
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event) {
    // One event may commit text and change the composition at once. Committed text goes to the
    // shell, while the preedit is only drawn; once it is empty, isComposing turns false and keys
    // reach the terminal again.
    if (!event->commitString().isEmpty()) input_.onInsert(event->commitString());
    if (preedit_ != event->preeditString()) {
        preedit_ = event->preeditString();
        update();
    }
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            return QRectF(cursorRect());
        case Qt::ImFont:
            return cellPainter_.font();
        case Qt::ImHints:
            return QVariant::fromValue(
                Qt::InputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhMultiLine));
        // The input method sees an empty text with its cursor at 0, so it has no surrounding text
        // to work on.
        case Qt::ImSurroundingText:
        case Qt::ImCurrentSelection:
        case Qt::ImTextBeforeCursor:
        case Qt::ImTextAfterCursor:
            return QString();
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
            return 0;
        case Qt::ImEnterKeyType:
            return Qt::EnterKeyDefault;
        default:
            return QWidget::inputMethodQuery(query);
    }
}

// Qt tries to move the focus on Tab and Shift+Tab before it calls keyPressEvent; refusing lets
// both keys through to the terminal.
bool TerminalView::focusNextPrevChild(bool) { return false; }

void TerminalView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The cursor's shape depends on the focus. The area takes in a pixel around the cell and one
    // more cell to the right, enough for a double-width character.
    update(cursorRect().adjusted(-1, -1, static_cast<int>(cellPainter_.cellWidth()) + 1, 1));
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update(cursorRect().adjusted(-1, -1, static_cast<int>(cellPainter_.cellWidth()) + 1, 1));
}

// Positions outside the grid are clamped to its nearest cell, so a drag may leave the view. With
// cells 8 by 15.6, the point (100, 50) gives column floor(94 / 8) = 11 and row 3. The row is added
// to the top line, so the point names a line of the model, not a place on the view.
TerminalPoint TerminalView::pointAt(const QPointF& position) const {
    const int row =
        std::clamp(static_cast<int>(std::floor(position.y() / cellPainter_.lineHeight())), 0, model_.rows() - 1);
    const int column = std::clamp(static_cast<int>(std::floor((position.x() - kPadding) / cellPainter_.cellWidth())), 0,
                                  model_.columns() - 1);
    return TerminalPoint{topLine() + row, column};
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        pastePrimarySelection();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Whether this press is a tap or a selection stays open until the pointer has moved far enough
    // in mouseMoveEvent.
    pressed_ = true;
    dragged_ = false;
    pressAt_ = event->position();
    selection_.clear();
    selection_.begin(pointAt(event->position()));
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    // A shaky click is still a tap: a move of (1, 1) adds up to 2 and is ignored, (2, 1) makes 3
    // and starts the drag. Once started, it stays a drag even if the pointer returns.
    if (!dragged_ && (event->position() - pressAt_).manhattanLength() < 3) return;
    dragged_ = true;
    selection_.extend(pointAt(event->position()));
    event->accept();
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    if (dragged_) {
        selection_.extend(pointAt(event->position()));
        // The primary selection is set once, at the end of the drag, and not on each move.
        if (selection_.isActive()) setPrimary_(selection_.text());
    } else if (onTap_) {
        onTap_();
    }
    event->accept();
}

void TerminalView::wheelEvent(QWheelEvent* event) {
    // Touchpads send small deltas: they add up to notches of 120.
    wheelRest_ += event->angleDelta().y();
    // Three deltas of 50 make 150: one step of three lines, with 30 carried over. Division
    // truncates towards zero, so small negative deltas add up the same way. On the alternate
    // screen the steps are used up without scrolling.
    const int steps = wheelRest_ / 120;
    wheelRest_ -= steps * 120;
    if (steps != 0 && !model_.isAlternateScreen()) scrollLines(steps * kWheelLines);
    event->accept();
}

}  // namespace virel
