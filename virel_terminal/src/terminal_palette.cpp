/*
 * Turns a cell's stored colour into one to paint with, using the caller's fallback for kinds other
 * than indexed and rgb.
 */
#include "virel_terminal/src/terminal_palette.h"

namespace virel {

QRgb TerminalPalette::indexed(int index) const {
    if (index < 16) return ansi[static_cast<std::size_t>(index)];
    if (index < 232) {
        static constexpr int levels[6] = {0x00, 0x5f, 0x87, 0xaf, 0xd7, 0xff};
        // The cube index is a base-6 number, red first: 110 gives i = 94, digits 2, 3 and 4, so
        // 0x87, 0xaf, 0xd7.
        const int i = index - 16;
        return qRgb(levels[i / 36], levels[(i / 6) % 6], levels[i % 6]);
    }
    // Runs from 8 at index 232 to 238 at index 255.
    const int grey = 8 + 10 * (index - 232);
    return qRgb(grey, grey, grey);
}

QRgb TerminalPalette::resolve(const TerminalColor& c, QRgb fallback) const {
    switch (c.kind) {
        case TerminalColor::Kind::indexed:
            return indexed(c.index);
        case TerminalColor::Kind::rgb:
            return qRgb(c.red(), c.green, c.blue);
        default:
            return fallback;
    }
}

}  // namespace virel
