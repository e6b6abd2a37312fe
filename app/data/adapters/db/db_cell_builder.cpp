#include "app/data/adapters/db/db_cell_builder.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace virel {
namespace {

// Copies ASCII bytes to UTF-16 units, and tells whether they all were ASCII (else `out` holds nothing of use).
// Such bytes are their own UTF-8 decoding, and a byte-order mark or a malformed byte is never ASCII. Sixteen
// bytes at a time where SSE2 is there (every x86-64).
bool widenAscii(const char* in, qsizetype size, char16_t* out) {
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

}  // namespace

DbTextBlock::DbTextBlock()
    // As textFromUtf8: exactly as the bytes say, a leading byte-order mark kept.
    : decoder_(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom) {}

DbTextBlock::~DbTextBlock() { release(); }

void DbTextBlock::release() {
    // The block's own reference (block_) stays, so this never frees it.
    if (pending_ > 0) block_.data_ptr().d_ptr()->ref_.fetchAndSubRelaxed(pending_);
    pending_ = 0;
}

void DbTextBlock::reserve(qsizetype bytes, int texts) {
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

QString DbTextBlock::take(const char* data, qsizetype size) {
    Q_ASSERT(pending_ > 0 && size + 1 <= left_);
    char16_t* start = free_;
    qsizetype units = size;
    if (!widenAscii(data, size, start)) {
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
