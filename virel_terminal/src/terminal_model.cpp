#include "virel_terminal/src/terminal_model.h"

#include "virel_terminal/src/terminal_feed_guard.h"
#include "virel_terminal/src/terminal_paste.h"
#include "virel_terminal/src/terminal_screen_buffer.h"
#include "virel_terminal/src/terminal_scrollback.h"

#include <vterm.h>

#include <algorithm>
#include <array>

namespace virel {

namespace {

TerminalColor toColor(const VTermColor& c) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
    if (VTERM_COLOR_IS_INDEXED(&c)) return TerminalColor::fromIndex(c.indexed.idx);
    return TerminalColor::fromRgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

void setBit(std::uint16_t& attrs, std::uint16_t bit, bool on) { attrs = on ? (attrs | bit) : (attrs & ~bit); }

void setField(std::uint16_t& attrs, std::uint16_t mask, int shift, int value) {
    attrs = static_cast<std::uint16_t>((attrs & ~mask) | ((value << shift) & mask));
}

std::uint16_t lineAttrs(const VTermLineInfo* info) {
    if (!info) return 0;
    std::uint16_t attrs = 0;
    setBit(attrs, cellattr::doubleWidthLine, info->doublewidth);
    setField(attrs, cellattr::doubleHeightMask, cellattr::doubleHeightShift, info->doubleheight);
    return attrs;
}

VTermKey vtermKey(TerminalKey key) {
    const int k = static_cast<int>(key);
    if (k >= static_cast<int>(TerminalKey::f1) && k <= static_cast<int>(TerminalKey::f12)) {
        return static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + k - static_cast<int>(TerminalKey::f1)));
    }
    if (k >= static_cast<int>(TerminalKey::numpad0) && k <= static_cast<int>(TerminalKey::numpad9)) {
        return static_cast<VTermKey>(VTERM_KEY_KP_0 + (k - static_cast<int>(TerminalKey::numpad0)));
    }
    switch (key) {
        case TerminalKey::enter:
            return VTERM_KEY_ENTER;
        case TerminalKey::tab:
            return VTERM_KEY_TAB;
        case TerminalKey::backspace:
            return VTERM_KEY_BACKSPACE;
        case TerminalKey::escape:
            return VTERM_KEY_ESCAPE;
        case TerminalKey::up:
            return VTERM_KEY_UP;
        case TerminalKey::down:
            return VTERM_KEY_DOWN;
        case TerminalKey::left:
            return VTERM_KEY_LEFT;
        case TerminalKey::right:
            return VTERM_KEY_RIGHT;
        case TerminalKey::insert:
            return VTERM_KEY_INS;
        case TerminalKey::del:
            return VTERM_KEY_DEL;
        case TerminalKey::home:
            return VTERM_KEY_HOME;
        case TerminalKey::end:
            return VTERM_KEY_END;
        case TerminalKey::pageUp:
            return VTERM_KEY_PAGEUP;
        case TerminalKey::pageDown:
            return VTERM_KEY_PAGEDOWN;
        case TerminalKey::numpadMultiply:
            return VTERM_KEY_KP_MULT;
        case TerminalKey::numpadAdd:
            return VTERM_KEY_KP_PLUS;
        case TerminalKey::numpadComma:
            return VTERM_KEY_KP_COMMA;
        case TerminalKey::numpadSubtract:
            return VTERM_KEY_KP_MINUS;
        case TerminalKey::numpadDecimal:
            return VTERM_KEY_KP_PERIOD;
        case TerminalKey::numpadDivide:
            return VTERM_KEY_KP_DIVIDE;
        // libvterm sends LF for the keypad's Enter; to a user it is the same key as Enter.
        case TerminalKey::numpadEnter:
            return VTERM_KEY_ENTER;
        case TerminalKey::numpadEqual:
            return VTERM_KEY_KP_EQUAL;
        default:
            return VTERM_KEY_NONE;
    }
}

// Control with a character key, as xterm sends it: letters and the keys of the C0 row give their control
// code; any other key gives its own character.
char controlCode(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 1);
    switch (c) {
        case ' ':
        case '2':
            return '\x00';
        case '[':
        case '3':
            return '\x1b';
        case '\\':
        case '4':
            return '\x1c';
        case ']':
        case '5':
            return '\x1d';
        case '6':
            return '\x1e';
        case '-':
        case '/':
        case '7':
            return '\x1f';
        case '8':
            return '\x7f';
        default:
            return c;
    }
}

// The character of a key with Shift on a US layout.
char shiftedCharacter(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    static constexpr char plain[] = "1234567890-=[]\\;',./`";
    static constexpr char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    for (int i = 0; plain[i]; ++i) {
        if (plain[i] == c) return shifted[i];
    }
    return c;
}

}  // namespace

struct TerminalModel::State final : TerminalScreenBuffer::Owner {
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    TerminalScreenBuffer primary;
    TerminalScreenBuffer alternate;
    TerminalScreenBuffer* screen;
    TerminalScrollback scrollback;
    // Lines ever pushed into the scroll-back, less those taken back by a resize: the number of screen row 0.
    qint64 pushed = 0;
    TerminalCell pen;
    TerminalCursor cursor;
    bool cursorMoved = true;
    bool altScreen = false;
    bool reverse = false;
    QString title;
    bool titleChanged = false;
    int bells = 0;
    bool damageSignalled = false;
    QByteArray out;
    TerminalFeedGuard guard;
    // The last glyph at least one cell wide, for the host's repeats.
    std::array<char32_t, kMaxCellChars> lastGlyph{};
    int lastGlyphChars = 0;
    int lastGlyphWidth = 0;
    VTermPos lastGlyphPos{-1, -1};
    // Rows libvterm keeps line attributes for.
    int lineInfoRows;
    // Whether any line was ever given double width or height: until then every line's attributes are 0, and
    // the row that scrolls in on every line feed need not ask libvterm.
    bool lineAttrsUsed = false;

    State(int columns, int rows, int maxLines)
        : primary(columns, rows),
          alternate(columns, rows),
          screen(&primary),
          scrollback(maxLines),
          lineInfoRows(rows) {}

    // Erased cells take the whole pen, attributes included, as libvterm 0.1.4's screen layer does.
    TerminalCell blankFor(int row) const override {
        TerminalCell b;
        b.fg = pen.fg;
        b.bg = pen.bg;
        // During a resize libvterm already holds line attributes for the new rows only; rows past them are
        // about to be cut off.
        const std::uint16_t line =
            lineAttrsUsed && row < lineInfoRows ? lineAttrs(vterm_state_get_lineinfo(state, row)) : 0;
        b.attrs = static_cast<std::uint16_t>(pen.attrs | line);
        return b;
    }
    // Only the primary screen pushes lines.
    void pushLine(const TerminalLine& line) override {
        scrollback.push(line);
        ++pushed;
    }

    static State* of(void* user) { return static_cast<State*>(user); }

    void feed(QByteArrayView bytes) {
        const TerminalFeedGuard::Sink sink{
            [this](QByteArrayView piece) { vterm_input_write(vt, piece.data(), static_cast<size_t>(piece.size())); },
            [this](int count) { repeatLastGlyph(count); }, [this] { keepCursorOnScreen(); }};
        guard.apply(bytes, sink);
    }

    // libvterm restores a saved cursor without bringing it onto a screen that shrank since, but every control
    // sequence it carries out ends by doing so: the reset of a private mode that does not exist changes
    // nothing else.
    void keepCursorOnScreen() {
        VTermPos pos;
        vterm_state_get_cursorpos(state, &pos);
        if (pos.row < primary.rows() && pos.col < primary.columns()) return;
        static constexpr char kNoOp[] = "\x1b[?0l";
        vterm_input_write(vt, kNoOp, sizeof kNoOp - 1);
    }

    // The host's repeat (REP): the last glyph again, as often as asked and as fits between the cursor and the
    // right margin (libvterm's own repeat does not wrap either); nothing when no glyph was printed yet.
    void repeatLastGlyph(int count) {
        if (lastGlyphWidth < 1) return;
        VTermPos pos;
        vterm_state_get_cursorpos(state, &pos);
        const VTermLineInfo* info = vterm_state_get_lineinfo(state, pos.row);
        const int width = primary.columns() / (info && info->doublewidth ? 2 : 1);
        // After a glyph that reached the margin the cursor stays on it, waiting to wrap: nothing more fits.
        if (pos.row == lastGlyphPos.row && pos.col == lastGlyphPos.col && pos.col + lastGlyphWidth >= width) return;
        const int times = std::min(count, std::max(0, width - pos.col) / lastGlyphWidth);
        if (times <= 0) return;
        const QByteArray one = QString::fromUcs4(lastGlyph.data(), lastGlyphChars).toUtf8();
        const QByteArray text = one.repeated(times);
        vterm_input_write(vt, text.constData(), static_cast<size_t>(text.size()));
    }

    void rememberGlyph(const std::uint32_t* chars, int count, int width, VTermPos pos) {
        if (width < 1) return;
        // Only printable characters, so that writing the glyph again can never be read as a control.
        for (int i = 0; i < count; ++i) {
            if (!printable(chars[i])) return;
        }
        std::copy(chars, chars + count, lastGlyph.begin());
        lastGlyphChars = count;
        lastGlyphWidth = width;
        lastGlyphPos = pos;
    }

    static bool printable(std::uint32_t ch) { return ch >= 0x20 && !(ch >= 0x7f && ch < 0xa0); }

    static int onPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
        State* s = of(user);
        const std::uint32_t* chars = info->chars;
        // Most glyphs: one printable character in the pen's attributes, on a line of normal size.
        const std::uint32_t ch = chars[0];
        if (printable(ch) && chars[1] == 0 && !info->protected_cell && !info->dwl && !info->dhl) {
            // On the row of the last plain glyph, the common case, the glyph is stored without a call.
            if (s->screen->putPlainGlyphOnGlyphRow(pos.row, pos.col, ch, info->width, s->pen)) {
                s->rememberPlainGlyph(ch, info->width, pos);
                return 1;
            }
            return putPlainGlyphElsewhere(s, info, pos);
        }
        return putAnyGlyph(s, info, pos);
    }

    void rememberPlainGlyph(std::uint32_t ch, int width, VTermPos pos) {
        lastGlyph[0] = ch;
        lastGlyphChars = 1;
        lastGlyphWidth = width;
        lastGlyphPos = pos;
    }

    // A glyph of one printable character on another row than the last plain glyph's, or one that
    // putPlainGlyphOnGlyphRow refused: out of line like putAnyGlyph.
    [[gnu::noinline]] static int putPlainGlyphElsewhere(State* s, const VTermGlyphInfo* info, VTermPos pos) {
        if (s->screen->putPlainGlyph(pos.row, pos.col, info->chars[0], info->width, s->pen)) {
            s->rememberPlainGlyph(info->chars[0], info->width, pos);
            return 1;
        }
        return putAnyGlyph(s, info, pos);
    }

    // Kept out of line: the common case above then saves no registers it never uses.
    [[gnu::noinline]] static int putAnyGlyph(State* s, const VTermGlyphInfo* info, VTermPos pos) {
        const std::uint32_t* chars = info->chars;
        if (chars[0] == 0) return 1;
        int count = 1;
        while (count < kMaxCellChars && chars[count]) ++count;
        std::uint16_t attrs = s->pen.attrs;
        setBit(attrs, cellattr::protectedCell, info->protected_cell);
        setBit(attrs, cellattr::doubleWidthLine, info->dwl);
        setField(attrs, cellattr::doubleHeightMask, cellattr::doubleHeightShift, info->dhl);
        s->rememberGlyph(chars, count, info->width, pos);
        static_assert(sizeof(char32_t) == sizeof(std::uint32_t));
        s->screen->putGlyph(pos.row, pos.col, reinterpret_cast<const char32_t*>(chars), count, info->width, s->pen,
                            attrs);
        return 1;
    }

    static int onMoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
        State* s = of(user);
        s->cursor.row = pos.row;
        s->cursor.column = pos.col;
        s->cursor.visible = visible;
        s->cursorMoved = true;
        return 1;
    }

    static int onScrollRect(VTermRect rect, int downward, int rightward, void* user) {
        State* s = of(user);
        const TerminalRect r{rect.start_row, rect.end_row, rect.start_col, rect.end_col};
        s->screen->scroll(r, downward, rightward, *s, s->screen == &s->primary);
        return 1;
    }

    static int onErase(VTermRect rect, int selective, void* user) {
        State* s = of(user);
        s->screen->erase({rect.start_row, rect.end_row, rect.start_col, rect.end_col}, selective != 0, *s);
        return 1;
    }

    static int onSetPenAttr(VTermAttr attr, VTermValue* val, void* user) {
        TerminalCell& pen = of(user)->pen;
        switch (attr) {
            case VTERM_ATTR_BOLD:
                setBit(pen.attrs, cellattr::bold, val->boolean);
                break;
            case VTERM_ATTR_UNDERLINE:
                setField(pen.attrs, cellattr::underlineMask, cellattr::underlineShift, val->number);
                break;
            case VTERM_ATTR_ITALIC:
                setBit(pen.attrs, cellattr::italic, val->boolean);
                break;
            case VTERM_ATTR_BLINK:
                setBit(pen.attrs, cellattr::blink, val->boolean);
                break;
            case VTERM_ATTR_REVERSE:
                setBit(pen.attrs, cellattr::reverse, val->boolean);
                break;
            case VTERM_ATTR_STRIKE:
                setBit(pen.attrs, cellattr::strike, val->boolean);
                break;
            case VTERM_ATTR_FONT:
                setField(pen.attrs, cellattr::fontMask, cellattr::fontShift, val->number);
                break;
            case VTERM_ATTR_FOREGROUND:
                pen.fg = toColor(val->color);
                break;
            case VTERM_ATTR_BACKGROUND:
                pen.bg = toColor(val->color);
                break;
            default:
                return 0;
        }
        return 1;
    }

    static int onSetTermProp(VTermProp prop, VTermValue* val, void* user) {
        State* s = of(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                s->cursor.visible = val->boolean;
                s->cursorMoved = true;
                break;
            case VTERM_PROP_CURSORBLINK:
                s->cursor.blink = val->boolean;
                break;
            case VTERM_PROP_CURSORSHAPE:
                s->cursor.shape = val->number;
                break;
            case VTERM_PROP_ALTSCREEN:
                s->altScreen = val->boolean;
                s->screen = s->altScreen ? &s->alternate : &s->primary;
                s->screen->markAllDirty();
                break;
            case VTERM_PROP_REVERSE:
                s->reverse = val->boolean;
                s->screen->markAllDirty();
                break;
            case VTERM_PROP_TITLE:
                s->title = QString::fromUtf8(val->string ? val->string : "");
                s->titleChanged = true;
                break;
            default:
                break;
        }
        return 1;
    }

    static int onBell(void* user) {
        ++of(user)->bells;
        return 1;
    }

    static int onSetLineInfo(int row, const VTermLineInfo* now, const VTermLineInfo* before, void* user) {
        State* s = of(user);
        if (now->doublewidth == before->doublewidth && now->doubleheight == before->doubleheight) return 1;
        if (now->doublewidth || now->doubleheight) s->lineAttrsUsed = true;
        s->screen->setLineAttrs(row, lineAttrs(now));
        // A double-width line holds half as many columns.
        if (now->doublewidth) {
            s->screen->erase({row, row + 1, s->screen->columns() / 2, s->screen->columns()}, false, *s);
        }
        return 1;
    }

    static int onResize(int rows, int columns, VTermPos* delta, void* user) {
        State* s = of(user);
        s->lineInfoRows = rows;
        const int oldRows = s->primary.rows();
        const int oldColumns = s->primary.columns();
        if (!s->altScreen && rows < oldRows) {
            // Blank rows below the cursor go first; then the top lines leave for the scroll-back.
            VTermPos cursor;
            vterm_state_get_cursorpos(s->state, &cursor);
            int r = oldRows - 1;
            for (; r >= rows; --r) {
                if (!s->primary.rowIsBlank(r) || cursor.row == r) break;
            }
            // Never more than the cursor's row, so the cursor stays on screen; lines below it may be cut off.
            const int up = std::min(r + 1 - rows, cursor.row);
            if (up > 0) {
                s->primary.scroll({0, oldRows, 0, oldColumns}, up, 0, *s, true);
                delta->row -= up;
            }
        }
        TerminalCell fill = s->pen;
        fill.attrs &= ~(cellattr::protectedCell | cellattr::doubleWidthLine | cellattr::doubleHeightMask);
        s->primary.resize(columns, rows, fill);
        s->alternate.resize(columns, rows, fill);
        if (!s->altScreen && rows > oldRows) {
            TerminalLine back;
            for (int n = rows - oldRows; n > 0 && s->scrollback.popNewest(back); --n) {
                --s->pushed;
                s->primary.scroll({0, rows, 0, columns}, -1, 0, *s, false);
                s->primary.setRow(0, back);
                ++delta->row;
            }
        }
        s->screen->markAllDirty();
        return 1;
    }

    static void onOutput(const char* bytes, size_t length, void* user) {
        of(user)->out.append(bytes, static_cast<qsizetype>(length));
    }

    // libvterm reads every field: unused ones must be null.
    static const VTermStateCallbacks& callbacks() {
        static const VTermStateCallbacks table = [] {
            VTermStateCallbacks c{};
            c.putglyph = &onPutGlyph;
            c.movecursor = &onMoveCursor;
            c.scrollrect = &onScrollRect;
            c.erase = &onErase;
            c.setpenattr = &onSetPenAttr;
            c.settermprop = &onSetTermProp;
            c.bell = &onBell;
            c.resize = &onResize;
            c.setlineinfo = &onSetLineInfo;
            return c;
        }();
        return table;
    }
};

TerminalModel::TerminalModel(int columns, int rows, int maxScrollbackLines, QObject* parent) : QObject(parent) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    d_ = std::make_unique<State>(columns, rows, maxScrollbackLines);
    d_->vt = vterm_new(rows, columns);
    vterm_set_utf8(d_->vt, 1);
    d_->state = vterm_obtain_state(d_->vt);
    vterm_state_set_callbacks(d_->state, &State::callbacks(), d_.get());
    vterm_output_set_callback(d_->vt, &State::onOutput, d_.get());
    vterm_state_reset(d_->state, 1);
    d_->out.clear();
}

TerminalModel::~TerminalModel() { vterm_free(d_->vt); }

void TerminalModel::write(QByteArrayView bytes) {
    if (bytes.isEmpty()) return;
    d_->feed(bytes);
    flushOutput();
    signalDamage();
    if (d_->titleChanged) {
        d_->titleChanged = false;
        emit titleChanged();
    }
    for (; d_->bells > 0; --d_->bells) emit bell();
}

void TerminalModel::flushOutput() {
    if (d_->out.isEmpty()) return;
    const QByteArray out = std::exchange(d_->out, {});
    if (onOutput_) onOutput_(out);
}

void TerminalModel::signalDamage() {
    if (d_->damageSignalled) return;
    if (!d_->screen->hasDamage() && !d_->cursorMoved) return;
    d_->damageSignalled = true;
    emit damaged();
}

bool TerminalModel::keyInput(TerminalKey key, bool ctrl, bool alt, bool shift) {
    const int mod = (shift ? VTERM_MOD_SHIFT : 0) | (alt ? VTERM_MOD_ALT : 0) | (ctrl ? VTERM_MOD_CTRL : 0);
    const VTermKey vk = vtermKey(key);
    if (vk != VTERM_KEY_NONE) {
        vterm_keyboard_key(d_->vt, vk, static_cast<VTermModifier>(mod));
        flushOutput();
        return true;
    }
    const char c = terminalKeyCharacter(key);
    if (c == 0 || (!ctrl && !alt)) return false;
    if (alt) d_->out.append('\x1b');
    d_->out.append(ctrl ? controlCode(c) : (shift ? shiftedCharacter(c) : c));
    flushOutput();
    return true;
}

void TerminalModel::textInput(const QString& text) {
    if (text.isEmpty()) return;
    d_->out.append(text.toUtf8());
    flushOutput();
}

void TerminalModel::paste(const QString& text) {
    if (text.isEmpty()) return;
    // libvterm has no getter for bracketed-paste mode; its start marker is written only while the mode is on.
    const qsizetype before = d_->out.size();
    vterm_keyboard_start_paste(d_->vt);
    const bool bracketed = d_->out.size() > before;
    const QString body = terminalPasteBody(text, bracketed);
    if (body.isEmpty()) {
        d_->out.truncate(before);
        return;
    }
    d_->out.append(body.toUtf8());
    if (bracketed) vterm_keyboard_end_paste(d_->vt);
    flushOutput();
}

int TerminalModel::columns() const { return d_->primary.columns(); }
int TerminalModel::rows() const { return d_->primary.rows(); }

void TerminalModel::resize(int columns, int rows) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (columns == this->columns() && rows == this->rows()) return;
    if (rows < this->rows()) {
        // libvterm 0.1.4 keeps a scroll region that reaches past the new bottom, and its next line feed then
        // moves a negative number of bytes. As xterm does, fewer rows give the whole screen back to scrolling
        // (the host sets its region again when told the new size); the cursor stays where it was.
        VTermPos pos;
        vterm_state_get_cursorpos(d_->state, &pos);
        const QByteArray reset =
            "\x1b[r\x1b[" + QByteArray::number(pos.row + 1) + ';' + QByteArray::number(pos.col + 1) + 'H';
        d_->feed(reset);  // through the guard, which follows every byte libvterm reads
    }
    vterm_set_size(d_->vt, rows, columns);
    flushOutput();
    signalDamage();
    if (onResize_) onResize_(columns, rows);
}

TerminalCursor TerminalModel::cursor() const {
    // libvterm can put the cursor one column left of the screen: on a double-width line of a one-column screen
    // the line is zero columns wide.
    TerminalCursor c = d_->cursor;
    c.row = std::clamp(c.row, 0, rows() - 1);
    c.column = std::clamp(c.column, 0, columns() - 1);
    return c;
}
bool TerminalModel::isAlternateScreen() const { return d_->altScreen; }
bool TerminalModel::isReverseVideo() const { return d_->reverse; }
QString TerminalModel::title() const { return d_->title; }

const TerminalLine& TerminalModel::screenRow(int r) const { return d_->screen->row(r); }

qint64 TerminalModel::firstLine() const { return d_->pushed - d_->scrollback.size(); }
qint64 TerminalModel::screenTop() const { return d_->pushed; }

const TerminalLine* TerminalModel::line(qint64 n) const {
    if (n >= screenTop()) {
        return n - screenTop() < rows() ? &screenRow(static_cast<int>(n - screenTop())) : nullptr;
    }
    if (n >= firstLine()) return &d_->scrollback.line(static_cast<int>(n - firstLine()));
    return nullptr;
}

int TerminalModel::scrollbackLength() const { return d_->scrollback.size(); }
int TerminalModel::maxScrollbackLines() const { return d_->scrollback.maxLines(); }
void TerminalModel::setMaxScrollbackLines(int lines) { d_->scrollback.setMaxLines(lines); }
void TerminalModel::dropOldestLines(int n) { d_->scrollback.dropOldest(n); }

TerminalDamage TerminalModel::takeDamage() {
    TerminalDamage damage;
    damage.rows = d_->screen->takeDamage(damage.all);
    damage.cursorMoved = std::exchange(d_->cursorMoved, false);
    d_->damageSignalled = false;
    return damage;
}

}  // namespace virel
