#pragma once

#include "virel_terminal/src/terminal_palette.h"

#include <QColor>

#include <array>

namespace virel::design {
struct VirelPalette;
}

namespace virel {

// The terminal's 22 colour slots, taken from the screen's palette. Bright white (ANSI 15), which has no slot,
// is drawn in the text colour like ANSI 7.
struct TerminalTheme {
    static constexpr int kSlotCount = 22;

    QColor cursor;
    QColor selection;
    QColor foreground;
    QColor background;
    // ANSI 0 (black) to 14 (bright cyan).
    std::array<QColor, 15> ansi;
    QColor searchHitBackground;
    QColor searchHitBackgroundCurrent;
    QColor searchHitForeground;

    // The cursor turns textMuted once the remote side has gone.
    static TerminalTheme fromPalette(const design::VirelPalette& palette, bool remoteClosed);

    // The slots in their order: cursor, selection, foreground, background, ANSI 0 to 14, the three search colours.
    std::array<QColor, kSlotCount> slotColors() const;
    // The colours cells are resolved against.
    TerminalPalette cellPalette() const;

    bool operator==(const TerminalTheme&) const = default;
};

}  // namespace virel
