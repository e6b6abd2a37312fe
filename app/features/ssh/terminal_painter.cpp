/*
 * Draws terminal rows and the cursor on a fixed cell grid. setFontSize prepares the metrics and
 * four font variants and has to run before painting; setTheme supplies the colours. For each row,
 * paintRow layers backgrounds, selection and text. It asks glyphFor for a glyph of the primary
 * font, then fallbackFor for a single glyph of another font, and last layOut for anything more
 * complex. Each variant caches the answers, and the caches hold shapes only, so a new theme leaves
 * them valid. paintCursor draws over a finished row and repaints the character under the block.
 */
#include "app/features/ssh/terminal_painter.h"

#include "virel_design/src/virel_fonts.h"
#include "virel_terminal/src/terminal_model.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace virel {

namespace {

// Bits of the index into variants_: 0 is regular, 1 bold, 2 italic and 3 both.
constexpr int kBoldVariant = 1;
constexpr int kItalicVariant = 2;

// The cell's character followed by its combining marks, as one string, so that the layout can
// place the marks on their base. When the line has no marks to give, the base character stands
// alone.
QString cellText(const TerminalLine& line, int column) {
    const TerminalCell& cell = line.cell(column);
    QString text = QString::fromUcs4(&cell.ch, 1);
    if (cell.markCount > 0) {
        if (const char32_t* marks = line.marksAt(column)) text += QString::fromUcs4(marks, cell.markCount);
    }
    return text;
}

bool lessOrEqual(const TerminalPoint& a, const TerminalPoint& b) { return !(b < a); }

// Distinct cell texts laid out per font variant before the cache starts afresh: output full of ever new
// characters and marks cannot grow it without bound.
constexpr qsizetype kMaxLaidOut = 4096;
// Lone characters kept by the character: the CJK block and its first extension fit.
constexpr std::size_t kMaxFallback = 32768;

}  // namespace

// The three go together: fallback and scriptFonts hold indexes into fallbackFonts, so clearing the
// fonts alone would leave those indexes pointing at nothing or at another font.
void TerminalPainter::FontVariant::clearFallbacks() {
    fallback.clear();
    fallbackFonts.clear();
    scriptFonts.clear();
}

void TerminalPainter::FontVariant::clearLaidOut() {
    laidOut.clear();
    clearFallbacks();
}

void TerminalPainter::FontVariant::followDevice(QPaintDevice* device) {
    // The layout follows the device's resolution, which a grab into a picture may change.
    const int dpi = device ? device->logicalDpiY() : 0;
    if (dpi != laidOutDpi) {
        clearLaidOut();
        laidOutDpi = dpi;
    }
}

// Returns the glyphs of a text with positions relative to the cell's left edge and the baseline,
// so a result can be reused at any cell by adding that cell's origin. One text may give several
// pieces, one for each font the layout had to use. An invalid line gives an empty list.
QList<TerminalPainter::GlyphPiece> TerminalPainter::layOutText(const QString& text, const QFont& font,
                                                               QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QList<GlyphPiece> pieces;
    if (line.isValid()) {
        // As drawText places it: from the cell's left edge, on the baseline.
        const QPointF origin(0, line.ascent());
        for (const QGlyphRun& run : layout.glyphRuns()) {
            GlyphPiece piece{run.rawFont(), run.glyphIndexes(), run.positions()};
            for (QPointF& p : piece.positions) p -= origin;
            pieces.append(std::move(piece));
        }
    }
    return pieces;
}

// The reference points into the hash: the next call may insert or clear, so it has to be used up
// before then. paintRow copies the pieces into its own list at once.
const QList<TerminalPainter::GlyphPiece>& TerminalPainter::FontVariant::layOut(const QString& text,
                                                                               QPaintDevice* device) {
    followDevice(device);
    if (laidOut.size() >= kMaxLaidOut) laidOut.clear();
    if (auto it = laidOut.constFind(text); it != laidOut.cend()) return *it;
    return *laidOut.insert(text, layOutText(text, font, device));
}

// Finds one glyph in another font for a lone character. A font that already served the same script
// is asked directly, which spares the layout: once one Han character has been laid out, later ones
// only need an index lookup in that font, at the offset of the first. When this fails, the text is
// laid out and the font remembered. The result is cached even if no single glyph was found, so the
// search is not repeated for each cell.
const TerminalPainter::FallbackGlyph& TerminalPainter::FontVariant::fallbackFor(char32_t ch, QPaintDevice* device) {
    followDevice(device);
    if (auto it = fallback.find(ch); it != fallback.end()) return it->second;
    if (fallback.size() >= kMaxFallback) clearFallbacks();
    // Characters of no script of their own (symbols, emoji) come from whichever fonts have them, in the
    // families' order: each goes through the layout.
    const QChar::Script script = QChar::script(ch);
    const bool ownScript =
        script != QChar::Script_Common && script != QChar::Script_Inherited && script != QChar::Script_Unknown;
    const QString text = QString::fromUcs4(&ch, 1);
    for (const ScriptFont& known : scriptFonts) {
        if (known.script != script) continue;
        quint32 glyph = 0;
        int numGlyphs = 1;
        if (fallbackFonts[static_cast<std::size_t>(known.font)].glyphIndexesForChars(text.constData(), text.size(),
                                                                                     &glyph, &numGlyphs) &&
            numGlyphs == 1 && glyph != 0) {
            return fallback.emplace(ch, FallbackGlyph{known.font, glyph, known.offset}).first->second;
        }
    }
    FallbackGlyph found;
    const QList<GlyphPiece> pieces = layOutText(text, fallbackFont, device);
    // Only a result of exactly one glyph fits a FallbackGlyph. Anything else keeps the default
    // value, and paintRow turns to layOut when it sees a negative font index.
    if (pieces.size() == 1 && pieces.front().glyphs.size() == 1) {
        const GlyphPiece& piece = pieces.front();
        // Each font is stored once and shared by index, which also lets paintRow gather glyphs of
        // the same font into one run.
        auto same = std::find(fallbackFonts.begin(), fallbackFonts.end(), piece.raw);
        if (same == fallbackFonts.end()) same = fallbackFonts.insert(fallbackFonts.end(), piece.raw);
        found = FallbackGlyph{static_cast<int>(same - fallbackFonts.begin()), piece.glyphs.front(),
                              piece.positions.front()};
        const bool seen = std::any_of(scriptFonts.begin(), scriptFonts.end(), [&](const ScriptFont& known) {
            return known.script == script && known.font == found.font;
        });
        if (ownScript && !seen) scriptFonts.push_back(ScriptFont{script, found.font, found.offset});
    }
    return fallback.emplace(ch, found).first->second;
}

// Returns the primary font's glyph index, or 0 when the font lacks the character, which sends
// paintRow to the fallback path. ASCII is kept in an array and the rest in a map. In the array
// 0xFFFFFFFF means not looked up yet, while 0 is a cached miss.
quint32 TerminalPainter::FontVariant::glyphFor(char32_t ch) {
    if (ch < 128 && ascii[ch] != 0xFFFFFFFFu) return ascii[ch];
    if (ch >= 128) {
        if (auto it = glyphs.find(ch); it != glyphs.end()) return it->second;
    }
    QChar units[2];
    int count = 0;
    // QRawFont takes UTF-16, so a character above U+FFFF goes in as two units: U+1F600 becomes
    // D83D DE00. It still has to come back as one glyph, hence the check of numGlyphs below.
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

// The order is the order of preference: Qt takes a character from the first family that has it.
// The fixed-pitch Latin fonts come before the CJK ones, so Latin text keeps their shapes and the
// cell width is measured on them where one is installed.
const QStringList& TerminalPainter::fontFamilies() {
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

QFont TerminalPainter::terminalFont(double fontSize) {
    QFont font = design::monoFont(std::max(1, static_cast<int>(std::lround(fontSize))));
    font.setFamilies(fontFamilies());
    // Glyphs are placed cell by cell; kerning or hinting that moves them would break the columns.
    font.setKerning(false);
    return font;
}

// The cell palette is derived from the theme and has to be renewed with it, since paintRow takes
// cell colours from the palette but the selection colour from the theme.
void TerminalPainter::setTheme(const TerminalTheme& theme) {
    theme_ = theme;
    cellPalette_ = theme_.cellPalette();
}

void TerminalPainter::setFontSize(double fontSize) {
    // Written as a negation so that NaN, which fails every comparison, also falls back to 13.
    if (!(fontSize > 0)) fontSize = 13.0;
    fontSize_ = fontSize;
    font_ = terminalFont(fontSize);
    // Glyph indexes are valid only for the font they came from, so each variant's caches are
    // emptied along with its change of font.
    for (int i = 0; i < 4; ++i) {
        FontVariant& v = variants_[static_cast<std::size_t>(i)];
        v.font = font_;
        v.font.setBold(i & kBoldVariant);
        v.font.setItalic(i & kItalicVariant);
        v.raw = QRawFont::fromFont(v.font);
        v.fallbackFont = v.font;
        // fallbackFor lays out with this unhinted copy, while layOut uses the variant's own font.
        v.fallbackFont.setHintingPreference(QFont::PreferNoHinting);
        v.ascii.fill(0xFFFFFFFFu);
        v.glyphs.clear();
        v.clearLaidOut();
    }
    const QFontMetricsF metrics(font_);
    lineHeight_ = fontSize * kLineHeightFactor;
    // The regular font's M sets the column width for all variants. The lower bound of 1 keeps
    // cells from collapsing when the font reports no advance.
    cellWidth_ = std::max(1.0, metrics.horizontalAdvance(QLatin1Char('M')));
    // Centres the font's ascent and descent in the line. With a line height of 18, ascent 12 and
    // descent 4, 2 are left over, so the baseline lies at 1 + 12 = 13.
    baseline_ = (lineHeight_ - (metrics.ascent() + metrics.descent())) / 2.0 + metrics.ascent();
}

// Paints one screen row in layers: backgrounds, then the selection, then text, so the selection
// tints backgrounds but never covers glyphs. row gives the vertical place on the screen, whereas
// lineNumber is the line's number in the terms of the selection points. A null line is painted as
// blank.
void TerminalPainter::paintRow(QPainter& painter, const TerminalModel& model, int row, const TerminalLine* line,
                               qint64 lineNumber,
                               const std::optional<std::pair<TerminalPoint, TerminalPoint>>& selection) {
    const int columns = model.columns();
    const double y = row * lineHeight_;
    const bool screenReverse = model.isReverseVideo();
    // Cells past a line's used ones are default blanks: they paint nothing unless the whole screen is reversed.
    const int used = line ? std::min(columns, screenReverse ? columns : line->used) : (screenReverse ? columns : 0);
    static const TerminalLine kBlankLine;
    const TerminalLine& l = line ? *line : kBlankLine;

    // Reverse on the cell and on the screen cancel out: a reversed cell on a reversed screen has
    // its plain colours. An empty bg means nothing is filled and the ground below shows through.
    // When a cell without a background of its own is reversed, the palette's background becomes
    // the text colour.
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
    // combining marks) are laid out at their own cell, so a fallback's advance never moves a column, and go out
    // with the others of their font and colour.
    QList<GlyphPiece> laidOut;
    QRgb laidOutColour = 0;
    // All waiting pieces share one colour, so they must be drawn before the colour changes. The
    // pen is set here, not when pieces are added, because underlines and strikes drawn in between
    // change it.
    auto flushLaidOut = [&] {
        if (laidOut.isEmpty()) return;
        painter.setPen(QColor::fromRgba(laidOutColour));
        for (const GlyphPiece& piece : laidOut) {
            QGlyphRun run;
            run.setRawFont(piece.raw);
            run.setGlyphIndexes(piece.glyphs);
            run.setPositions(piece.positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        laidOut.clear();
    };
    QList<quint32> glyphs;
    QList<QPointF> positions;
    int runVariant = -1;
    QRgb runColour = 0;
    const double baseline = y + baseline_;
    // The starting variant of -1 is never used as an index: no glyph is waiting until the first
    // one has set the variant and colour.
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
        // Blank cells are skipped unless they carry an underline or a strike, which runs on
        // through spaces. Their glyph is skipped further down, after the lines are drawn.
        if ((cell.ch == 0 || cell.ch == U' ' || cell.isContinuation()) && !decorated) continue;
        QRgb fg;
        std::optional<QRgb> bg;
        colours(cell, fg, bg);
        const int variant =
            ((cell.attrs & cellattr::bold) ? kBoldVariant : 0) | ((cell.attrs & cellattr::italic) ? kItalicVariant : 0);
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
        // A cell with marks skips the single-glyph lookups, which know only the base character,
        // and goes through the full layout.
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
            if (fg != laidOutColour) {
                flushLaidOut();
                laidOutColour = fg;
            }
            // Whole pixels: Qt keeps a glyph's image per fraction of a pixel it starts at, and fallback glyphs are
            // many (the CJK block alone has 21,000), so cells at fractional columns would render each up to four
            // times over.
            const QPointF at(std::round(x), baseline);
            auto add = [&](const QRawFont& raw, const quint32* glyphIndexes, const QPointF* offsets, qsizetype n) {
                // Pieces of one font are merged into a single run, so a row of Han characters from
                // one fallback font in one colour costs one draw call.
                auto same =
                    std::find_if(laidOut.begin(), laidOut.end(), [&](const GlyphPiece& p) { return p.raw == raw; });
                if (same == laidOut.end()) same = laidOut.insert(laidOut.end(), GlyphPiece{raw, {}, {}});
                for (qsizetype i = 0; i < n; ++i) {
                    same->glyphs.append(glyphIndexes[i]);
                    // Rounded again after the glyph's own offset is added, since that can be a
                    // fraction: a cell at 25 with an offset of 0.4 still draws at 25.
                    same->positions.append(QPointF(std::round(offsets[i].x() + at.x()), offsets[i].y() + at.y()));
                }
            };
            // The pointer is used only within this cell, because a later fallbackFor may clear the
            // table it points into.
            const FallbackGlyph* single = cell.markCount == 0 ? &font.fallbackFor(cell.ch, painter.device()) : nullptr;
            if (single && single->font >= 0) {
                add(font.fallbackFonts[static_cast<std::size_t>(single->font)], &single->glyph, &single->offset, 1);
            } else {
                for (const GlyphPiece& piece : font.layOut(cellText(l, c), painter.device())) {
                    add(piece.raw, piece.glyphs.constData(), piece.positions.constData(), piece.glyphs.size());
                }
            }
        }
    }
    // Draws what is still waiting; without these two calls the last run of each kind would be
    // lost.
    flush();
    flushLaidOut();
}

// Draws either the composition text or the cursor at the given cell, never both. The composition
// comes first and does not depend on the cursor being visible, so text being composed still shows
// when the program has hidden the cursor.
void TerminalPainter::paintCursor(QPainter& painter, const TerminalModel& model, const QRectF& cell,
                                  const QString& preedit, bool focused) {
    const TerminalCursor cursor = model.cursor();
    if (!preedit.isEmpty()) {
        // The composition sits over the cells from the cursor on, on the ground colour, underlined.
        const QFontMetricsF metrics(font_);
        // The box is at least one cell wide and otherwise follows the text's own advance, not the
        // columns. The caret bar stands at its right end.
        const double width = std::max(cellWidth_, metrics.horizontalAdvance(preedit));
        const QRectF box(cell.left(), cell.top(), width, lineHeight_);
        painter.fillRect(box, theme_.background);
        painter.setFont(font_);
        painter.setPen(theme_.foreground);
        painter.drawText(QPointF(box.left(), cell.top() + baseline_), preedit);
        painter.setPen(QPen(theme_.cursor, 1.0));
        painter.drawLine(QPointF(box.left(), box.bottom() - 1.5), QPointF(box.right(), box.bottom() - 1.5));
        painter.fillRect(QRectF(box.right(), box.top(), 2.0, lineHeight_), theme_.cursor);
        return;
    }
    if (!cursor.visible) return;
    const TerminalLine* line = model.line(model.screenTop() + cursor.row);
    // On a double-width character the cursor covers both of its cells. A line the model does not
    // have gives a single cell.
    const int width = line && line->cell(cursor.column).width == 2 ? 2 : 1;
    const QRectF block(cell.left(), cell.top(), cellWidth_ * width, lineHeight_);
    if (!focused) {
        painter.setPen(QPen(theme_.cursor, 1.0));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half a pixel so that the 1-px outline stays inside the cell: a block from 0
        // to 8 is outlined from 0.5 to 7.5.
        painter.drawRect(block.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.fillRect(block, theme_.cursor);
    if (line) {
        const TerminalCell& under = line->cell(cursor.column);
        // The block has just covered the character, so it is drawn again in the background colour.
        // An empty cell or the second half of a wide character has nothing to redraw.
        if (under.ch != 0 && !under.isContinuation()) {
            painter.setFont(font_);
            painter.setPen(theme_.background);
            painter.drawText(QPointF(cell.left(), cell.top() + baseline_), cellText(*line, cursor.column));
        }
    }
}

}  // namespace virel
