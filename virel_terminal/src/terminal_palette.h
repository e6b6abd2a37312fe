#pragma once

#include "virel_terminal/src/terminal_cell.h"

#include <QRgb>

#include <array>

namespace virel {

// The theme's colours for resolving cells at paint time: the 16 ANSI colours and the default foreground and
// background. Indices 16 to 255 are xterm's fixed 6x6x6 cube and grey ramp.
struct TerminalPalette {
    std::array<QRgb, 16> ansi{};
    QRgb foreground = 0xFFFFFFFF;
    QRgb background = 0xFF000000;

    QRgb foregroundOf(const TerminalColor& c) const { return resolve(c, foreground); }
    QRgb backgroundOf(const TerminalColor& c) const { return resolve(c, background); }
    QRgb indexed(int index) const;

  private:
    QRgb resolve(const TerminalColor& c, QRgb fallback) const;
};

}  // namespace virel
