#pragma once

#include "app/features/ssh/terminal_theme.h"
#include "virel_terminal/src/terminal_selection.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QStringList>

#include <array>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QPaintDevice;
class QPainter;

namespace virel {

class TerminalModel;
struct TerminalLine;

// Paints a terminal model's rows and cursor: the font in its four variants (plain, bold, italic, both) with the
// glyphs each has, the cell metrics of the font size, and the theme with the cell colours resolved against it.
// Rows are painted from the grid's origin, cell by cell, so that a glyph never moves a column. A cell the
// primary font has no glyph for (CJK, emoji, a character with combining marks) is laid out once by Qt's text
// layout, which picks the fallback fonts (the next character of a script that font has is looked up in it
// directly); its glyphs are kept and go out at whole pixels with the row's other glyphs of the same font and
// colour as one run.
class TerminalPainter {
  public:
    static constexpr double kLineHeightFactor = 1.2;

    // The families tried in order, for the first glyph that has each character.
    static const QStringList& fontFamilies();
    // The text style of a font size: the kit's monospaced font with fontFamilies().
    static QFont terminalFont(double fontSize);

    void setTheme(const TerminalTheme& theme);
    const TerminalTheme& theme() const { return theme_; }
    // Lines are 1.2 times the font size apart; a size that is no positive number is 13.
    void setFontSize(double fontSize);
    double fontSize() const { return fontSize_; }
    const QFont& font() const { return font_; }
    double lineHeight() const { return lineHeight_; }
    double cellWidth() const { return cellWidth_; }

    // A shown row: backgrounds in runs of one colour, the selection over them, then the glyphs and their lines.
    // line is null for a row past the model's lines; lineNumber is its number in the model's numbering.
    void paintRow(QPainter& painter, const TerminalModel& model, int row, const TerminalLine* line, qint64 lineNumber,
                  const std::optional<std::pair<TerminalPoint, TerminalPoint>>& selection);
    // The cursor at its cell (a block, an outline when the view has no focus), or the input method's
    // composition there when preedit holds one.
    void paintCursor(QPainter& painter, const TerminalModel& model, const QRectF& cell, const QString& preedit,
                     bool focused);

  private:
    // Glyphs of one font, placed from a cell's origin on the baseline, or from the grid's origin in a run.
    struct GlyphPiece {
        QRawFont raw;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    // A character the primary font lacks that lays out as one glyph of one fallback font (most CJK and
    // emoji): font indexes fallbackFonts; -1 when the character takes the general way (layOut).
    struct FallbackGlyph {
        int font = -1;
        quint32 glyph = 0;
        QPointF offset;
    };
    struct FontVariant {
        QFont font;
        // The font lone fallback characters are laid out in: unhinted, as hinting a CJK glyph takes FreeType's
        // autohinter several times as long as drawing it, for every new glyph, while at terminal sizes it
        // barely shows on such glyphs.
        QFont fallbackFont;
        QRawFont raw;
        std::array<quint32, 128> ascii{};
        std::unordered_map<char32_t, quint32> glyphs;
        // The laid-out text of cells the primary font has no glyph for, by the cell's text.
        QHash<QString, QList<GlyphPiece>> laidOut;
        // The same for a lone character without marks, kept by the character: no text to build and hash per
        // cell, and a bound that holds the whole CJK block.
        std::unordered_map<char32_t, FallbackGlyph> fallback;
        std::vector<QRawFont> fallbackFonts;
        // The fallback font the layout chose for a script (Han, Hangul, ...), and where it put that font's glyph
        // in the cell: the next character of the script that font has takes its glyph from the font's character
        // map, without the layout's shaping, which loads every new glyph's outline for its advance (a CJK
        // block's worth of them).
        struct ScriptFont {
            QChar::Script script;
            int font;
            QPointF offset;
        };
        std::vector<ScriptFont> scriptFonts;
        int laidOutDpi = 0;
        quint32 glyphFor(char32_t ch);
        const QList<GlyphPiece>& layOut(const QString& text, QPaintDevice* device);
        const FallbackGlyph& fallbackFor(char32_t ch, QPaintDevice* device);
        void followDevice(QPaintDevice* device);
        // The lone characters, their fonts and the fonts by script.
        void clearFallbacks();
        // All of the laid-out texts and characters.
        void clearLaidOut();
    };

    // Text in one line as Qt's text layout lays it out, its glyphs placed from the left edge on the baseline.
    static QList<GlyphPiece> layOutText(const QString& text, const QFont& font, QPaintDevice* device);

    TerminalTheme theme_;
    TerminalPalette cellPalette_;
    double fontSize_ = 13.0;
    QFont font_;
    std::array<FontVariant, 4> variants_;
    double lineHeight_ = 15.6;
    double cellWidth_ = 8.0;
    double baseline_ = 12.0;
};

}  // namespace virel
