#include "app/features/ssh/terminal_view.h"

#include "virel_terminal/src/terminal_model.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGlyphRun>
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

constexpr int kBold = 1;
constexpr int kItalic = 2;

QString cellText(const TerminalLine& line, int column) {
    const TerminalCell& cell = line.cell(column);
    QString text = QString::fromUcs4(&cell.ch, 1);
    if (cell.markCount > 0) {
        if (const char32_t* marks = line.marksAt(column)) text += QString::fromUcs4(marks, cell.markCount);
    }
    return text;
}

bool lessOrEqual(const TerminalPoint& a, const TerminalPoint& b) { return !(b < a); }

// A typed text that goes to the shell as text: no control characters (those keys have their own input).
bool isTypedText(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f)) return false;
    }
    return true;
}

}  // namespace

quint32 TerminalView::FontVariant::glyphFor(char32_t ch) {
    if (ch < 128 && ascii[ch] != 0xFFFFFFFFu) return ascii[ch];
    if (ch >= 128) {
        if (auto it = glyphs.find(ch); it != glyphs.end()) return it->second;
    }
    QChar units[2];
    int count = 0;
    if (ch > 0xFFFF) {
        units[0] = QChar::highSurrogate(ch);
        units[1] = QChar::lowSurrogate(ch);
        count = 2;
    } else {
        units[0] = QChar(static_cast<char16_t>(ch));
        count = 1;
    }
    quint32 found[2] = {0, 0};
    int numGlyphs = 2;
    if (!raw.isValid() || !raw.glyphIndexesForChars(units, count, found, &numGlyphs) || numGlyphs != 1) found[0] = 0;
    if (ch < 128) {
        ascii[ch] = found[0];
    } else {
        glyphs.emplace(ch, found[0]);
    }
    return found[0];
}

const QStringList& TerminalView::fontFamilies() {
    static const QStringList families = {
        QStringLiteral("Consolas"),
        QStringLiteral("Menlo"),
        QStringLiteral("Monaco"),
        QStringLiteral("Consolas"),
        QStringLiteral("Liberation Mono"),
        QStringLiteral("Courier New"),
        QStringLiteral("Noto Sans Mono CJK SC"),
        QStringLiteral("Noto Sans Mono CJK TC"),
        QStringLiteral("Noto Sans Mono CJK KR"),
        QStringLiteral("Noto Sans Mono CJK JP"),
        QStringLiteral("Noto Sans Mono CJK HK"),
        QStringLiteral("Noto Color Emoji"),
        QStringLiteral("Noto Sans Symbols"),
        QStringLiteral("monospace"),
        QStringLiteral("sans-serif"),
    };
    return families;
}

QFont TerminalView::terminalFont(double fontSize) {
    QFont font = design::monoFont(std::max(1, static_cast<int>(std::lround(fontSize))));
    font.setFamilies(fontFamilies());
    // Glyphs are placed cell by cell; kerning or hinting that moves them would break the columns.
    font.setKerning(false);
    return font;
}

TerminalView::TerminalView(TerminalModel& model, TerminalSelection& selection, QWidget* parent, Options options,
                           std::shared_ptr<void> owner)
    : QWidget(parent),
      model_(model),
      selection_(selection),
      owner_(std::move(owner)),
      input_(model, std::move(options.clock), std::move(options.modifiers)),
      setPrimary_(std::move(options.setPrimarySelection)),
      primary_(std::move(options.primarySelection)) {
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

    setTheme(TerminalTheme::fromPalette(design::VirelPalette::dark(), false));
    setFontSize(fontSize_);
    syncScrollBar();
    // The model signals damage once until it is taken: output written before the view existed (the handle's
    // banner) must be taken by a first frame, or no later output would ever ask for one.
    frames_->request();
}

TerminalView::~TerminalView() = default;

void TerminalView::setTheme(const TerminalTheme& theme) {
    theme_ = theme;
    cellPalette_ = theme_.cellPalette();
    update();
}

void TerminalView::setFontSize(double fontSize) {
    if (!(fontSize > 0)) fontSize = 13.0;
    fontSize_ = fontSize;
    font_ = terminalFont(fontSize);
    for (int i = 0; i < 4; ++i) {
        FontVariant& v = variants_[static_cast<std::size_t>(i)];
        v.font = font_;
        v.font.setBold(i & kBold);
        v.font.setItalic(i & kItalic);
        v.raw = QRawFont::fromFont(v.font);
        v.ascii.fill(0xFFFFFFFFu);
        v.glyphs.clear();
    }
    const QFontMetricsF metrics(font_);
    lineHeight_ = fontSize * kLineHeightFactor;
    cellWidth_ = std::max(1.0, metrics.horizontalAdvance(QLatin1Char('M')));
    baseline_ = (lineHeight_ - (metrics.ascent() + metrics.descent())) / 2.0 + metrics.ascent();
    updateGeometryOfCells();
    updateGeometry();
    update();
}

QSize TerminalView::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(80 * cellWidth_)) + kScrollBarWidth + 2 * kPadding,
                 static_cast<int>(std::ceil(24 * lineHeight_)));
}

QSize TerminalView::minimumSizeHint() const {
    return QSize(static_cast<int>(std::ceil(cellWidth_)) + kScrollBarWidth + 2 * kPadding,
                 static_cast<int>(std::ceil(lineHeight_)));
}

int TerminalView::gridWidth() const { return std::max(0, width() - kScrollBarWidth - 2 * kPadding); }

void TerminalView::updateGeometryOfCells() {
    scrollBar_->setGeometry(width() - kScrollBarWidth, 0, kScrollBarWidth, height());
    // A view that was never given a size has Qt's placeholder geometry (100 x 30): a grid of that size would
    // reach the shell as a window change of about eleven columns by one row, which the remote line editor may
    // not survive (bash aborts with a corrupted heap once a line is entered at that size).
    if (!testAttribute(Qt::WA_Resized)) return;
    if (width() <= kScrollBarWidth || height() <= 0) return;
    const int columns = std::max(1, static_cast<int>(std::floor(gridWidth() / cellWidth_)));
    const int rows = std::max(1, static_cast<int>(std::floor(height() / lineHeight_ + 1e-9)));
    if (columns != model_.columns() || rows != model_.rows()) model_.resize(columns, rows);
    syncScrollBar();
}

void TerminalView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateGeometryOfCells();
}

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

void TerminalView::onScrollBarMoved(int value) { setTop(model_.firstLine() + value); }

void TerminalView::onFrame() {
    const TerminalDamage damage = model_.takeDamage();
    if (scrolledTop_ && *scrolledTop_ < model_.firstLine()) scrolledTop_ = model_.firstLine();
    syncScrollBar();
    if (!isFollowingOutput() || damage.all) {
        update();
        return;
    }
    QRegion region;
    auto addRow = [&](int row) {
        if (row < 0 || row >= model_.rows()) return;
        region += QRect(0, static_cast<int>(std::floor(row * lineHeight_)), width() - kScrollBarWidth,
                        static_cast<int>(std::ceil(lineHeight_)) + 1);
    };
    for (int row : damage.rows) addRow(row);
    // The cursor's old and new rows, and everything a selection covers, may have changed too.
    addRow(lastCursorRow_);
    addRow(cursorDisplayRow());
    if (selection_.isActive()) {
        update();
        return;
    }
    if (!region.isEmpty()) update(region);
}

int TerminalView::cursorDisplayRow() const {
    return static_cast<int>(model_.screenTop() + model_.cursor().row - topLine());
}

QRectF TerminalView::cellRect(int row, int column) const {
    return QRectF(kPadding + column * cellWidth_, row * lineHeight_, cellWidth_, lineHeight_);
}

QRect TerminalView::cursorRect() const {
    const TerminalCursor cursor = model_.cursor();
    return cellRect(cursorDisplayRow(), cursor.column).toAlignedRect();
}

void TerminalView::paintEvent(QPaintEvent* event) {
    ++paints_;
    QPainter painter(this);
    const QRect area = event->rect();
    const int firstRow = std::max(0, static_cast<int>(std::floor(area.top() / lineHeight_)));
    const int lastRow = std::min(model_.rows() - 1, static_cast<int>(std::floor(area.bottom() / lineHeight_)));
    const auto range = selection_.range();
    const qint64 top = topLine();
    painter.setClipRect(QRect(kPadding, 0, gridWidth(), height()));
    // Rows are painted from the grid's own origin; the cursor is placed by cellRect, which includes the padding.
    painter.translate(kPadding, 0);
    for (int row = firstRow; row <= lastRow; ++row) {
        const qint64 number = top + row;
        paintRow(painter, row, model_.line(number), number, range);
    }
    painter.translate(-kPadding, 0);
    paintCursor(painter);
    lastCursorRow_ = cursorDisplayRow();
}

void TerminalView::paintRow(QPainter& painter, int row, const TerminalLine* line, qint64 lineNumber,
                            const std::optional<std::pair<TerminalPoint, TerminalPoint>>& selection) {
    const int columns = model_.columns();
    const double y = row * lineHeight_;
    const bool screenReverse = model_.isReverseVideo();
    // Cells past a line's used ones are default blanks: they paint nothing unless the whole screen is reversed.
    const int used = line ? std::min(columns, screenReverse ? columns : line->used) : (screenReverse ? columns : 0);
    static const TerminalLine kBlankLine;
    const TerminalLine& l = line ? *line : kBlankLine;

    auto colours = [&](const TerminalCell& cell, QRgb& fg, std::optional<QRgb>& bg) {
        const bool reverse = ((cell.attrs & cellattr::reverse) != 0) != screenReverse;
        fg = cellPalette_.foregroundOf(cell.fg);
        bg.reset();
        if (cell.bg.kind != TerminalColor::Kind::defaultColor) bg = cellPalette_.backgroundOf(cell.bg);
        if (reverse) {
            const QRgb newBg = fg;
            fg = bg.value_or(cellPalette_.background);
            bg = newBg;
        }
    };

    // Backgrounds, in runs of one colour.
    for (int c = 0; c < used;) {
        QRgb fg;
        std::optional<QRgb> bg;
        colours(l.cell(c), fg, bg);
        int end = c + 1;
        for (; end < used; ++end) {
            QRgb f2;
            std::optional<QRgb> b2;
            colours(l.cell(end), f2, b2);
            if (b2 != bg) break;
        }
        if (bg) painter.fillRect(QRectF(c * cellWidth_, y, (end - c) * cellWidth_, lineHeight_), QColor::fromRgba(*bg));
        c = end;
    }

    // The selection over them.
    if (selection) {
        const TerminalPoint rowStart{lineNumber, 0};
        const TerminalPoint rowEnd{lineNumber, columns - 1};
        if (lessOrEqual(selection->first, rowEnd) && lessOrEqual(rowStart, selection->second)) {
            const int from = selection->first.line == lineNumber ? selection->first.column : 0;
            const int to = selection->second.line == lineNumber ? selection->second.column : columns - 1;
            if (to >= from) {
                painter.fillRect(QRectF(from * cellWidth_, y, (to - from + 1) * cellWidth_, lineHeight_),
                                 theme_.selection);
            }
        }
    }

    // Glyphs: those the primary font has go out as runs placed cell by cell; the rest (fallback fonts,
    // combining marks) are drawn one by one at their own cell, so a fallback's advance never moves a column.
    QList<quint32> glyphs;
    QList<QPointF> positions;
    int runVariant = -1;
    QRgb runColour = 0;
    const double baseline = y + baseline_;
    auto flush = [&] {
        if (glyphs.isEmpty()) return;
        QGlyphRun run;
        run.setRawFont(variants_[static_cast<std::size_t>(runVariant)].raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter.setPen(QColor::fromRgba(runColour));
        painter.drawGlyphRun(QPointF(0, 0), run);
        glyphs.clear();
        positions.clear();
    };
    const int textEnd = line ? std::min(columns, line->used) : 0;
    for (int c = 0; c < textEnd; ++c) {
        const TerminalCell& cell = l.cell(c);
        const bool decorated = cell.underline() != 0 || (cell.attrs & cellattr::strike) != 0;
        if ((cell.ch == 0 || cell.ch == U' ' || cell.isContinuation()) && !decorated) continue;
        QRgb fg;
        std::optional<QRgb> bg;
        colours(cell, fg, bg);
        const int variant =
            ((cell.attrs & cellattr::bold) ? kBold : 0) | ((cell.attrs & cellattr::italic) ? kItalic : 0);
        const double x = c * cellWidth_;
        if (decorated) {
            painter.setPen(QPen(QColor::fromRgba(fg), 1.0));
            const double w = cell.width * cellWidth_;
            if (cell.underline() != 0) painter.drawLine(QPointF(x, baseline + 1.5), QPointF(x + w, baseline + 1.5));
            if (cell.attrs & cellattr::strike) {
                const double mid = y + lineHeight_ / 2.0;
                painter.drawLine(QPointF(x, mid), QPointF(x + w, mid));
            }
        }
        if (cell.ch == 0 || cell.ch == U' ' || cell.isContinuation()) continue;
        FontVariant& font = variants_[static_cast<std::size_t>(variant)];
        const quint32 glyph = cell.markCount == 0 ? font.glyphFor(cell.ch) : 0;
        if (glyph != 0) {
            if (variant != runVariant || fg != runColour) {
                flush();
                runVariant = variant;
                runColour = fg;
            }
            glyphs.append(glyph);
            positions.append(QPointF(x, baseline));
        } else {
            flush();
            painter.setFont(font.font);
            painter.setPen(QColor::fromRgba(fg));
            painter.drawText(QPointF(x, baseline), cellText(l, c));
        }
    }
    flush();
}

void TerminalView::paintCursor(QPainter& painter) {
    const TerminalCursor cursor = model_.cursor();
    const int row = cursorDisplayRow();
    if (row < 0 || row >= model_.rows()) return;
    const QRectF cell = cellRect(row, cursor.column);
    if (isComposing()) {
        // The composition sits over the cells from the cursor on, on the ground colour, underlined.
        const QFontMetricsF metrics(font_);
        const double width = std::max(cellWidth_, metrics.horizontalAdvance(preedit_));
        const QRectF box(cell.left(), cell.top(), width, lineHeight_);
        painter.fillRect(box, theme_.background);
        painter.setFont(font_);
        painter.setPen(theme_.foreground);
        painter.drawText(QPointF(box.left(), cell.top() + baseline_), preedit_);
        painter.setPen(QPen(theme_.cursor, 1.0));
        painter.drawLine(QPointF(box.left(), box.bottom() - 1.5), QPointF(box.right(), box.bottom() - 1.5));
        painter.fillRect(QRectF(box.right(), box.top(), 2.0, lineHeight_), theme_.cursor);
        return;
    }
    if (!cursor.visible) return;
    const TerminalLine* line = model_.line(model_.screenTop() + cursor.row);
    const int width = line && line->cell(cursor.column).width == 2 ? 2 : 1;
    const QRectF block(cell.left(), cell.top(), cellWidth_ * width, lineHeight_);
    if (!hasFocus()) {
        painter.setPen(QPen(theme_.cursor, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(block.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.fillRect(block, theme_.cursor);
    if (line) {
        const TerminalCell& under = line->cell(cursor.column);
        if (under.ch != 0 && !under.isContinuation()) {
            painter.setFont(font_);
            painter.setPen(theme_.background);
            painter.drawText(QPointF(cell.left(), cell.top() + baseline_), cellText(*line, cursor.column));
        }
    }
}

KeyEventResult TerminalView::handleShortcut(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) return KeyEventResult::ignored;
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
    if (!selection_.isActive()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(selection_.text());
}

void TerminalView::pasteClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    pasteText(clipboard ? clipboard->text() : QString());
}

void TerminalView::pastePrimarySelection() { pasteText(primary_()); }

void TerminalView::pasteText(const QString& text) {
    if (!text.isEmpty()) {
        model_.paste(text);
        scrollToBottom();
    }
    selection_.clear();
}

void TerminalView::selectAll() { selection_.selectScreen(); }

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
    if (isComposing() || input_.handleKeyEvent(*event) != KeyEventResult::ignored) {
        event->accept();
        return;
    }
    event->ignore();
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event) {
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
            return font_;
        case Qt::ImHints:
            return QVariant::fromValue(
                Qt::InputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhMultiLine));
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

bool TerminalView::focusNextPrevChild(bool) { return false; }

void TerminalView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update(cursorRect().adjusted(-1, -1, static_cast<int>(cellWidth_) + 1, 1));
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update(cursorRect().adjusted(-1, -1, static_cast<int>(cellWidth_) + 1, 1));
}

TerminalPoint TerminalView::pointAt(const QPointF& position) const {
    const int row = std::clamp(static_cast<int>(std::floor(position.y() / lineHeight_)), 0, model_.rows() - 1);
    const int column =
        std::clamp(static_cast<int>(std::floor((position.x() - kPadding) / cellWidth_)), 0, model_.columns() - 1);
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
    pressed_ = true;
    dragged_ = false;
    pressAt_ = event->position();
    selection_.clear();
    selection_.begin(pointAt(event->position()));
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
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
        if (selection_.isActive()) setPrimary_(selection_.text());
    } else if (onTap_) {
        onTap_();
    }
    event->accept();
}

void TerminalView::wheelEvent(QWheelEvent* event) {
    // Touchpads send small deltas: they add up to notches of 120.
    wheelRest_ += event->angleDelta().y();
    const int steps = wheelRest_ / 120;
    wheelRest_ -= steps * 120;
    if (steps != 0 && !model_.isAlternateScreen()) scrollLines(steps * kWheelLines);
    event->accept();
}

}  // namespace virel
