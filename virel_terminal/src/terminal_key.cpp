/*
 * Translates between Qt key codes, typed characters and TerminalKey values, without keeping any
 * state. Two lookups lead to a TerminalKey, one from a Qt code and one from a one-character text,
 * and both end in the same ASCII table for letters and digits. A third function goes the other
 * way, giving a key's unshifted character. The arithmetic relies on the letters, digits, numpad
 * digits, function keys and symbols each being consecutive in TerminalKey.
 */
#include "virel_terminal/src/terminal_key.h"

#include <Qt>

#include <cstring>

namespace virel {

namespace {

// Index i here pairs with index i of kSymbolKeys. terminalKeyCharacter also indexes this string by
// distance from TerminalKey::minus, so the enum must list these eleven keys in the same order.
constexpr char kSymbols[] = "-=[]\\;'`,./";
constexpr TerminalKey kSymbolKeys[] = {TerminalKey::minus,        TerminalKey::equal,     TerminalKey::bracketLeft,
                                       TerminalKey::bracketRight, TerminalKey::backslash, TerminalKey::semicolon,
                                       TerminalKey::quote,        TerminalKey::backquote, TerminalKey::comma,
                                       TerminalKey::period,       TerminalKey::slash};

// Both letter cases give the same key, as Shift is not part of a TerminalKey. Shifted symbols such
// as '!' are not in the table and give nullopt.
std::optional<TerminalKey> keyForAscii(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<TerminalKey>(static_cast<int>(TerminalKey::keyA) + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return static_cast<TerminalKey>(static_cast<int>(TerminalKey::keyA) + (c - 'A'));
    if (c >= '0' && c <= '9') return static_cast<TerminalKey>(static_cast<int>(TerminalKey::digit0) + (c - '0'));
    if (c == ' ') return TerminalKey::space;
    if (c == '\t') return TerminalKey::tab;
    // strchr also finds the terminating zero, at index 11, which would read one past the eleven
    // entries of kSymbolKeys.
    if (c == '\0') return std::nullopt;
    // For ';' the distance is 5, and kSymbolKeys[5] is semicolon.
    if (const char* at = std::strchr(kSymbols, c)) return kSymbolKeys[at - kSymbols];
    return std::nullopt;
}

}  // namespace

std::optional<TerminalKey> terminalKeyForQtKey(int qtKey, bool fromKeypad) {
    if (fromKeypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
            return static_cast<TerminalKey>(static_cast<int>(TerminalKey::numpad0) + (qtKey - Qt::Key_0));
        }
        switch (qtKey) {
            case Qt::Key_Asterisk:
                return TerminalKey::numpadMultiply;
            case Qt::Key_Plus:
                return TerminalKey::numpadAdd;
            case Qt::Key_Comma:
                return TerminalKey::numpadComma;
            case Qt::Key_Minus:
                return TerminalKey::numpadSubtract;
            case Qt::Key_Period:
                return TerminalKey::numpadDecimal;
            case Qt::Key_Slash:
                return TerminalKey::numpadDivide;
            case Qt::Key_Enter:
                return TerminalKey::numpadEnter;
            case Qt::Key_Equal:
                return TerminalKey::numpadEqual;
            // Other keypad keys, such as Home or the arrows with Num Lock off, go on to the
            // general switch and give the same value as their main-block twins.
            default:
                break;
        }
    }
    // Key_F3 is 2 past Key_F1 and so gives f1 + 2; codes above F12 end as nullopt.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        return static_cast<TerminalKey>(static_cast<int>(TerminalKey::f1) + (qtKey - Qt::Key_F1));
    }
    switch (qtKey) {
        case Qt::Key_Return:
            return TerminalKey::enter;
        // Qt's code for the keypad's Enter, so it counts as such even when fromKeypad is false.
        case Qt::Key_Enter:
            return TerminalKey::numpadEnter;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab under this code; it is still the Tab key.
        case Qt::Key_Backtab:
            return TerminalKey::tab;
        case Qt::Key_Backspace:
            return TerminalKey::backspace;
        case Qt::Key_Escape:
            return TerminalKey::escape;
        case Qt::Key_Up:
            return TerminalKey::up;
        case Qt::Key_Down:
            return TerminalKey::down;
        case Qt::Key_Left:
            return TerminalKey::left;
        case Qt::Key_Right:
            return TerminalKey::right;
        case Qt::Key_Insert:
            return TerminalKey::insert;
        case Qt::Key_Delete:
            return TerminalKey::del;
        case Qt::Key_Home:
            return TerminalKey::home;
        case Qt::Key_End:
            return TerminalKey::end;
        case Qt::Key_PageUp:
            return TerminalKey::pageUp;
        case Qt::Key_PageDown:
            return TerminalKey::pageDown;
        case Qt::Key_Space:
            return TerminalKey::space;
        case Qt::Key_BracketLeft:
            return TerminalKey::bracketLeft;
        case Qt::Key_BracketRight:
            return TerminalKey::bracketRight;
        case Qt::Key_Backslash:
            return TerminalKey::backslash;
        case Qt::Key_Semicolon:
            return TerminalKey::semicolon;
        case Qt::Key_Apostrophe:
            return TerminalKey::quote;
        case Qt::Key_QuoteLeft:
            return TerminalKey::backquote;
        case Qt::Key_Comma:
            return TerminalKey::comma;
        case Qt::Key_Period:
            return TerminalKey::period;
        case Qt::Key_Slash:
            return TerminalKey::slash;
        case Qt::Key_Minus:
            return TerminalKey::minus;
        case Qt::Key_Equal:
            return TerminalKey::equal;
        default:
            break;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return keyForAscii(static_cast<char>('a' + (qtKey - Qt::Key_A)));
    // Keypad digits have already returned above, so these are the main row's.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return keyForAscii(static_cast<char>('0' + (qtKey - Qt::Key_0)));
    return std::nullopt;
}

std::optional<TerminalKey> terminalKeyForCharacter(const QString& text) {
    // The size counts UTF-16 units, so a character outside the BMP, stored as two, is refused
    // along with empty text.
    if (text.size() != 1) return std::nullopt;
    const char16_t u = text.at(0).unicode();
    // Must precede the narrowing to char: U+0141 would otherwise become 0x41 and pass for 'A'.
    if (u >= 128) return std::nullopt;
    return keyForAscii(static_cast<char>(u));
}

// Returns 0 for a key without a character here, which keyInput takes as nothing to send. Tab is
// one of these, although keyForAscii maps '\t' to it.
char terminalKeyCharacter(TerminalKey key) {
    const int k = static_cast<int>(key);
    if (key == TerminalKey::space) return ' ';
    if (k >= static_cast<int>(TerminalKey::keyA) && k <= static_cast<int>(TerminalKey::keyZ)) {
        return static_cast<char>('a' + (k - static_cast<int>(TerminalKey::keyA)));
    }
    if (k >= static_cast<int>(TerminalKey::digit0) && k <= static_cast<int>(TerminalKey::digit9)) {
        return static_cast<char>('0' + (k - static_cast<int>(TerminalKey::digit0)));
    }
    // minus gives index 0 and slash index 10, the last symbol in the string.
    if (k >= static_cast<int>(TerminalKey::minus) && k <= static_cast<int>(TerminalKey::slash)) {
        return kSymbols[k - static_cast<int>(TerminalKey::minus)];
    }
    return 0;
}

}  // namespace virel
