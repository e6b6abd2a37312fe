/*
 * Maps the app's design palette onto the terminal's colours, then gives them out in two forms: a
 * flat array in slot order, and the packed RGBA values that cells are resolved against. Black,
 * blue and magenta are fixed here, and the rest comes from the palette passed in.
 */
#include "app/features/ssh/terminal_theme.h"

#include "virel_design/src/virel_palette.h"

namespace virel {

namespace {

const QColor kBlack = QColor::fromRgba(0xFF0B1218);
const QColor kBlue = QColor::fromRgba(0xFF4DA3FF);
const QColor kMagenta = QColor::fromRgba(0xFFC084FC);

}  // namespace

TerminalTheme TerminalTheme::fromPalette(const design::VirelPalette& p, bool remoteClosed) {
    TerminalTheme t;
    t.cursor = remoteClosed ? p.textMuted() : p.accent();
    t.selection = design::withAlpha(p.accent(), 0.28);
    t.foreground = p.text();
    t.background = p.background();
    t.ansi = {kBlack,        p.danger(), p.success(), p.amber(), kBlue, kMagenta, p.accent(), p.text(),
              p.textMuted(), p.danger(), p.success(), p.amber(), kBlue, kMagenta, p.accent()};
    t.searchHitBackground = p.amber();
    t.searchHitBackgroundCurrent = p.accent();
    t.searchHitForeground = p.background();
    return t;
}

std::array<QColor, TerminalTheme::kSlotCount> TerminalTheme::slotColors() const {
    std::array<QColor, kSlotCount> s;
    s[0] = cursor;
    s[1] = selection;
    s[2] = foreground;
    s[3] = background;
    // The 15 ANSI colours fill slots 4 to 18, so the search colours start at 19; one more ANSI
    // entry would collide with them.
    for (std::size_t i = 0; i < ansi.size(); ++i) s[4 + i] = ansi[i];
    s[19] = searchHitBackground;
    s[20] = searchHitBackgroundCurrent;
    s[21] = searchHitForeground;
    return s;
}

TerminalPalette TerminalTheme::cellPalette() const {
    TerminalPalette palette;
    for (std::size_t i = 0; i < ansi.size(); ++i) palette.ansi[i] = ansi[i].rgba();
    // The loop ends at index 14.
    palette.ansi[15] = foreground.rgba();
    palette.foreground = foreground.rgba();
    palette.background = background.rgba();
    return palette;
}

}  // namespace virel
