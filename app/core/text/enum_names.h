#pragma once

#include <QLatin1String>
#include <QString>

#include <cstddef>
#include <optional>

namespace virel {

// Stored names of an enumeration whose values run 0, 1, 2, ... in the order of the names.
template <typename E, std::size_t N>
QString enumName(const char* const (&names)[N], E value) {
    return QLatin1String(names[static_cast<std::size_t>(value)]);
}

// The value whose stored name equals the text exactly (letter case counts), or nullopt.
template <typename E, std::size_t N>
std::optional<E> enumFromName(const char* const (&names)[N], const QString& text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i])) return static_cast<E>(i);
    }
    return std::nullopt;
}

}  // namespace virel
