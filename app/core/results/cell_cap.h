#pragma once

#include <QVariant>
#include <QVariantList>

namespace virel {

// Shortens every result cell before it reaches a screen, so that no cell holds more than 8192 characters
// (or a byte value of more than 8192 bytes).
class CellCap {
  public:
    static constexpr qsizetype maxChars = 8192;
    static constexpr qsizetype maxBytes = 8192;

    // Null stays null; a long text becomes its first 8192 characters and "…<截断 N 字符>"; a long byte value
    // "<BLOB N B 已省略>"; any other value with a long text form that form cut and "…<截断>"; anything else the
    // value itself.
    static QVariant apply(const QVariant& value);
    static QVariantList mapRow(const QVariantList& row);
    // Whether a cell is one of the texts apply puts in place of a long value: the cap's characters followed by
    // one of its markers, or the byte value's note for more than maxBytes bytes. Such a text is no stored value,
    // so nothing may write it back.
    static bool isCapped(const QVariant& cell);
};

}  // namespace virel
