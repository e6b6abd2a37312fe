#pragma once

#include <array>
#include <cstdint>

namespace virel {

// A colour as the host asked for it, not yet resolved against a theme: a theme change repaints without
// reparsing anything.
struct TerminalColor {
    enum class Kind : std::uint8_t { defaultColor, indexed, rgb };
    Kind kind = Kind::defaultColor;
    // The palette index for indexed colours, else the red component.
    std::uint8_t index = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    std::uint8_t red() const { return index; }
    static TerminalColor fromIndex(std::uint8_t i) { return {Kind::indexed, i, 0, 0}; }
    static TerminalColor fromRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::rgb, r, g, b}; }
    friend bool operator==(const TerminalColor&, const TerminalColor&) = default;
};

// Attribute bits of a cell.
namespace cellattr {
constexpr std::uint16_t bold = 1u << 0;
constexpr std::uint16_t italic = 1u << 1;
constexpr std::uint16_t blink = 1u << 2;
constexpr std::uint16_t reverse = 1u << 3;
constexpr std::uint16_t strike = 1u << 4;
constexpr std::uint16_t doubleWidthLine = 1u << 5;
// Set by DECSCA: a selective erase leaves the cell alone.
constexpr std::uint16_t protectedCell = 1u << 6;
constexpr int underlineShift = 7;  // 2 bits: off, single, double, curly
constexpr std::uint16_t underlineMask = 3u << underlineShift;
constexpr int fontShift = 9;  // 4 bits: 0 to 9
constexpr std::uint16_t fontMask = 15u << fontShift;
constexpr int doubleHeightShift = 13;  // 2 bits: 0, top half 1, bottom half 2
constexpr std::uint16_t doubleHeightMask = 3u << doubleHeightShift;
}  // namespace cellattr

// The most code points one cell holds, a base character and its combining marks together.
constexpr int kMaxCellChars = 6;

// One cell of a row. A blank cell holds code point 0; the second cell of a wide glyph holds kContinuation.
// Combining marks live beside the row (see TerminalLine), since few cells have any.
struct TerminalCell {
    static constexpr char32_t kContinuation = 0xFFFFFFFFu;

    char32_t ch = 0;
    TerminalColor fg;
    TerminalColor bg;
    std::uint16_t attrs = 0;
    std::uint8_t width = 1;
    // How many combining marks follow ch (0 to kMaxCellChars - 1).
    std::uint8_t markCount = 0;

    int underline() const { return (attrs & cellattr::underlineMask) >> cellattr::underlineShift; }
    int font() const { return (attrs & cellattr::fontMask) >> cellattr::fontShift; }
    int doubleHeight() const { return (attrs & cellattr::doubleHeightMask) >> cellattr::doubleHeightShift; }
    bool isContinuation() const { return ch == kContinuation; }
    // A cell that paints nothing and holds nothing: such cells past a row's end need no storage.
    bool isDefaultBlank() const {
        return ch == 0 && attrs == 0 && fg.kind == TerminalColor::Kind::defaultColor &&
               bg.kind == TerminalColor::Kind::defaultColor;
    }
};
static_assert(sizeof(TerminalCell) == 16);

// The combining marks of one cell.
struct TerminalMarks {
    std::uint16_t column = 0;
    std::array<char32_t, kMaxCellChars - 1> marks{};
};

}  // namespace virel
