#pragma once

#include "app/data/adapters/db/db_cell.h"

#include <QString>
#include <QStringDecoder>

#include <new>
#include <type_traits>
#include <utility>

namespace virel {

// Gives a null cell (as DbCellRow(n) makes them, holding nothing) a value of a type QVariant keeps inside itself,
// without the calls and the copy through QVariant's constructors: a result's cells are most of its time.
template <typename T>
void dbSetCell(DbCell& cell, T&& value) {
    using V = std::remove_cvref_t<T>;
    static_assert(DbCell::Private::CanUseInternalSpace<V>);
    DbCell::Private& d = cell.data_ptr();
    d = DbCell::Private(QMetaType::fromType<V>());
    new (&d.data.data) V(std::forward<T>(value));
}

// The texts of many cells decoded from UTF-8 into blocks that they share, row after row until a block is full:
// one allocation per text cell, and then one per row, had been most of the time a page of rows took to convert
// (and the frees of them most of the time the UI thread took to drop it). A text kept on its own keeps its block
// (at most kBlockUnits code units, or one row's texts when they are longer); any change to it copies it out first.
// The texts are those textFromUtf8 makes: exactly as the bytes say, a leading byte-order mark kept, a malformed
// byte as U+FFFD.
class DbTextBlock {
  public:
    // UTF-16 code units of one shared block.
    static constexpr qsizetype kBlockUnits = 4096;

    DbTextBlock();
    ~DbTextBlock();
    DbTextBlock(const DbTextBlock&) = delete;
    DbTextBlock& operator=(const DbTextBlock&) = delete;

    // Makes room for the next `texts` texts, of `bytes` bytes in all, and takes their references to the block at
    // once. Those that no `take` hands out before the next `reserve` (a row cut short) are given back.
    void reserve(qsizetype bytes, int texts);
    // The next text of the room reserved, sharing the block.
    QString take(const char* data, qsizetype size);

  private:
    void release();

    QString block_;
    char16_t* free_ = nullptr;
    qsizetype left_ = 0;
    int pending_ = 0;
    QStringDecoder decoder_;
};

}  // namespace virel
