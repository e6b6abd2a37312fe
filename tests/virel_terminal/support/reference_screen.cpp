/*
 * Runs libvterm's screen layer as a reference and finds the first place where a TerminalModel
 * departs from it. While libvterm handles a write or a resize it calls pushLine and popLine, which
 * keep the scroll-back and the count of lines pushed. firstDifference then compares size, screen
 * cells, cursor, that count and the scroll-back, in this order, and stops at the first mismatch.
 * Both sides need the same input and the same scroll-back limit for the result to mean anything.
 */
#include "tests/virel_terminal/support/reference_screen.h"

#include <algorithm>
#include <sstream>

namespace virel::test {

namespace {

TerminalColor toColor(const VTermColor& c) {
    // Tested first, because a default colour in libvterm also carries an ordinary colour value
    // beside its flag and would otherwise pass as a fixed one.
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
    if (VTERM_COLOR_IS_INDEXED(&c)) return TerminalColor::fromIndex(c.indexed.idx);
    return TerminalColor::fromRgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

std::string describe(const TerminalColor& c) {
    std::ostringstream s;
    if (c.kind == TerminalColor::Kind::defaultColor) {
        s << "default";
    } else if (c.kind == TerminalColor::Kind::indexed) {
        s << "index " << int(c.index);
    } else {
        // For an RGB colour the index field holds the red channel.
        s << "rgb " << int(c.index) << "," << int(c.green) << "," << int(c.blue);
    }
    return s.str();
}

std::string hex(const std::vector<char32_t>& chars) {
    std::ostringstream s;
    s << std::hex;
    for (char32_t c : chars) s << " U+" << std::uint32_t(c);
    return s.str();
}

// "" when the model's cell matches libvterm's.
std::string compareCell(const TerminalLine& line, int col, const VTermScreenCell& ref) {
    const TerminalCell& ours = line.cell(col);
    // libvterm marks the second half of a wide glyph with this value. The comparison ends here for
    // such a cell, so its colours and attributes are not checked.
    if (ref.chars[0] == 0xFFFFFFFFu) return ours.isContinuation() ? "" : "expected a wide glyph's second half";
    if (ours.isContinuation()) return "unexpected wide glyph's second half";
    std::vector<char32_t> expected;
    // The list ends at the first zero, but a full cell has no zero, hence the bound on i. A blank
    // cell gives an empty list, as ch == 0 does on the model's side.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && ref.chars[i]; ++i) expected.push_back(ref.chars[i]);
    std::vector<char32_t> got;
    if (ours.ch) {
        got.push_back(ours.ch);
        if (const char32_t* marks = line.marksAt(col)) got.insert(got.end(), marks, marks + ours.markCount);
    }
    if (got != expected) return "chars" + hex(got) + " expected" + hex(expected);
    if (ours.width != ref.width)
        return "width " + std::to_string(ours.width) + " expected " + std::to_string(int(ref.width));
    // The bool casts bring both sides to one form: a masked flag keeps its bit's value, such as 8,
    // while libvterm stores 1.
    const bool attrsMatch =
        bool(ours.attrs & cellattr::bold) == bool(ref.attrs.bold) && ours.underline() == int(ref.attrs.underline) &&
        bool(ours.attrs & cellattr::italic) == bool(ref.attrs.italic) &&
        bool(ours.attrs & cellattr::blink) == bool(ref.attrs.blink) &&
        bool(ours.attrs & cellattr::reverse) == bool(ref.attrs.reverse) &&
        bool(ours.attrs & cellattr::strike) == bool(ref.attrs.strike) && ours.font() == int(ref.attrs.font) &&
        bool(ours.attrs & cellattr::doubleWidthLine) == bool(ref.attrs.dwl) &&
        ours.doubleHeight() == int(ref.attrs.dhl);
    if (!attrsMatch) return "attributes " + std::to_string(ours.attrs);
    if (!(ours.fg == toColor(ref.fg))) return "fg " + describe(ours.fg) + " expected " + describe(toColor(ref.fg));
    if (!(ours.bg == toColor(ref.bg))) return "bg " + describe(ours.bg) + " expected " + describe(toColor(ref.bg));
    return "";
}

}  // namespace

ReferenceScreen::ReferenceScreen(int columns, int rows, int maxLines) : maxScrollback(maxLines) {
    // libvterm takes rows before columns, the reverse of this class.
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    // Static, because libvterm keeps the pointer and does not copy the struct. All instances share
    // it; the user pointer passed below tells them apart.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.sb_pushline = &ReferenceScreen::pushLine;
        c.sb_popline = &ReferenceScreen::popLine;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
}

// Frees the screen and state layers too, so screen_ must not be freed on its own.
ReferenceScreen::~ReferenceScreen() { vterm_free(vt_); }

void ReferenceScreen::write(QByteArrayView bytes) {
    vterm_input_write(vt_, bytes.data(), static_cast<size_t>(bytes.size()));
}

void ReferenceScreen::resize(int columns, int rows) { vterm_set_size(vt_, rows, columns); }

VTermScreenCell ReferenceScreen::cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
    return c;
}

VTermPos ReferenceScreen::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
}

int ReferenceScreen::rows() const {
    int rows, cols;
    vterm_get_size(vt_, &rows, &cols);
    return rows;
}

int ReferenceScreen::columns() const {
    int rows, cols;
    vterm_get_size(vt_, &rows, &cols);
    return cols;
}

// Copies the cells, which belong to libvterm. The count is not lowered when old lines are dropped:
// with a limit of 2, three pushes leave two lines and pushed at 3.
int ReferenceScreen::pushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<ReferenceScreen*>(user);
    self->scrollback.emplace_back(cells, cells + cols);
    ++self->pushed;
    while (static_cast<int>(self->scrollback.size()) > self->maxScrollback) self->scrollback.pop_front();
    return 1;
}

// Hands the newest line back when libvterm wants to refill the screen, for instance after it grew;
// 0 tells it that there is none. A line of 80 cells returned to a 100-column screen gets
// default-coloured blanks in cells 80 to 99, and a longer line is cut at cols.
int ReferenceScreen::popLine(int cols, VTermScreenCell* cells, void* user) {
    auto* self = static_cast<ReferenceScreen*>(user);
    if (self->scrollback.empty()) return 0;
    const std::vector<VTermScreenCell>& line = self->scrollback.back();
    VTermScreenCell blank{};
    blank.width = 1;
    vterm_state_get_default_colors(vterm_obtain_state(self->vt_), &blank.fg, &blank.bg);
    for (int i = 0; i < cols; ++i)
        cells[i] = i < static_cast<int>(line.size()) ? line[static_cast<std::size_t>(i)] : blank;
    // Only after the copy, because line refers to this element.
    self->scrollback.pop_back();
    // The line is on the screen again, so the count must fall for it to match the model's
    // screenTop().
    --self->pushed;
    return 1;
}

std::string firstDifference(const TerminalModel& model, const ReferenceScreen& reference,
                            const std::vector<std::pair<int, int>>& skipCells) {
    // Checked first, since the loops below use the model's size to read cells from both sides.
    if (model.rows() != reference.rows() || model.columns() != reference.columns()) return "size differs";
    for (int r = 0; r < model.rows(); ++r) {
        for (int c = 0; c < model.columns(); ++c) {
            if (std::find(skipCells.begin(), skipCells.end(), std::make_pair(r, c)) != skipCells.end()) continue;
            const std::string d = compareCell(model.screenRow(r), c, reference.cell(r, c));
            if (!d.empty()) {
                return "screen row " + std::to_string(r) + " column " + std::to_string(c) + ": " + d + " (row \"" +
                       rowText(model, r).toStdString() + "\")";
            }
        }
    }
    const VTermPos cursor = reference.cursor();
    if (model.cursor().row != cursor.row || model.cursor().column != cursor.col) {
        return "cursor at " + std::to_string(model.cursor().row) + "," + std::to_string(model.cursor().column) +
               ", expected " + std::to_string(cursor.row) + "," + std::to_string(cursor.col);
    }
    if (model.screenTop() != reference.pushed) {
        return "lines pushed " + std::to_string(model.screenTop()) + ", expected " + std::to_string(reference.pushed);
    }
    const int kept = model.scrollbackLength();
    if (kept != static_cast<int>(reference.scrollback.size())) {
        return "scroll-back holds " + std::to_string(kept) + ", expected " +
               std::to_string(reference.scrollback.size());
    }
    for (int i = 0; i < kept; ++i) {
        // The model numbers lines from the start of the session, the reference from its oldest
        // kept line: after 1500 pushes with a limit of 1000, index 0 is the 501st line pushed.
        const TerminalLine& line = *model.line(model.firstLine() + i);
        const std::vector<VTermScreenCell>& ref = reference.scrollback[static_cast<std::size_t>(i)];
        // The loop below stops at the reference's width, so extra cells in the model's line would
        // go unnoticed without this check.
        if (line.used > static_cast<int>(ref.size())) return "scroll-back line " + std::to_string(i) + " too long";
        for (int c = 0; c < static_cast<int>(ref.size()); ++c) {
            const std::string d = compareCell(line, c, ref[static_cast<std::size_t>(c)]);
            if (!d.empty()) return "scroll-back line " + std::to_string(i) + " column " + std::to_string(c) + ": " + d;
        }
    }
    return "";
}

QString rowText(const TerminalModel& model, int row) {
    const TerminalLine& line = model.screenRow(row);
    QString text;
    for (int c = 0; c < line.used; ++c) {
        const TerminalCell& cell = line.cell(c);
        // The first half already gave the whole glyph. A wide glyph followed by A yields two
        // characters for three columns, so positions in the text are not columns.
        if (cell.isContinuation()) continue;
        if (cell.ch == 0) {
            text.append(u' ');
            continue;
        }
        text.append(QString::fromUcs4(&cell.ch, 1));
        if (const char32_t* marks = line.marksAt(c)) text.append(QString::fromUcs4(marks, cell.markCount));
    }
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}

}  // namespace virel::test
