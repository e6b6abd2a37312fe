#pragma once

#include "app/data/adapters/db/db_cell.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Copies ASCII bytes to UTF-16 units, and tells whether they all were ASCII (else `out` holds nothing of use).
// Such bytes are their own UTF-8 decoding, and a byte-order mark or a malformed byte is never ASCII. Sixteen
// bytes at a time where SSE2 is there (every x86-64). Inline, as DbTextBlock's steps below: the readers' loops
// take them for every text of a page.
inline bool dbWidenAscii(const char* in, qsizetype size, char16_t* out) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(bytes) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    unsigned char seen = 0;
    for (; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(in[i]);
        seen |= byte;
        out[i] = byte;
    }
    return seen < 0x80;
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

inline void DbTextBlock::release() {
    // The block's own reference (block_) stays, so this never frees it.
    if (pending_ > 0) block_.data_ptr().d_ptr()->ref_.fetchAndSubRelaxed(pending_);
    pending_ = 0;
}

inline void DbTextBlock::reserve(qsizetype bytes, int texts) {
    release();
    if (texts <= 0) return;
    // UTF-8 decodes to at most one UTF-16 unit per byte (a malformed byte to one U+FFFD); each text gets a NUL
    // after it, since QString::utf16() hands a string's data on as it is.
    const qsizetype units = bytes + texts;
    if (units > left_) {
        block_ = QString(std::max(units, kBlockUnits), Qt::Uninitialized);
        free_ = block_.data_ptr().data();
        left_ = block_.size();
    }
    block_.data_ptr().d_ptr()->ref_.fetchAndAddRelaxed(texts);
    pending_ = texts;
}

inline QString DbTextBlock::take(const char* data, qsizetype size) {
    Q_ASSERT(pending_ > 0 && size + 1 <= left_);
    char16_t* start = free_;
    qsizetype units = size;
    if (!dbWidenAscii(data, size, start)) {
        const QByteArrayView bytes(data, size);
        units = reinterpret_cast<char16_t*>(decoder_.appendToBuffer(reinterpret_cast<QChar*>(start), bytes)) - start;
    }
    start[units] = u'\0';
    free_ += units + 1;
    left_ -= units + 1;
    --pending_;
    // The string shares the block, with a reference taken by reserve.
    QString text;
    text.data_ptr() = QString::DataPointer(block_.data_ptr().d_ptr(), start, units);
    return text;
}

}  // namespace virel
