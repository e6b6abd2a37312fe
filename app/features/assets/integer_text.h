#pragma once

#include <QString>

#include <optional>

namespace virel {

// A typed integer: an optional "+" or "-", then decimal digits or "0x" (either case) and hexadecimal digits,
// nothing else (no blanks). Nothing when the text does not read or leaves the range of int.
std::optional<int> readIntegerText(const QString& text);

}  // namespace virel
