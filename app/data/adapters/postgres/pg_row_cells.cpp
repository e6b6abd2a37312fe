#include "app/data/adapters/postgres/pg_row_cells.h"

#include "app/core/results/cell_cap.h"
#include "app/data/adapters/postgres/pg_type_oids.h"
#include "app/data/adapters/postgres/pg_values.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <type_traits>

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

// Gives a null cell (as DbCellRow(n) makes them, holding nothing) a value of a type QVariant keeps inside itself,
// without the calls and the copy through QVariant's constructors: a row's cells are most of a result's time.
template <typename T>
void setCell(DbCell& cell, T&& value) {
    using V = std::remove_cvref_t<T>;
    static_assert(DbCell::Private::CanUseInternalSpace<V>);
    DbCell::Private& d = cell.data_ptr();
    d = DbCell::Private(QMetaType::fromType<V>());
    new (&d.data.data) V(std::forward<T>(value));
}

}  // namespace

PgRowCells::PgRowCells(std::vector<Oid> types, bool capCells)
    : types_(std::move(types)),
      capCells_(capCells),
      // As textFromUtf8: exactly as the bytes say, a leading byte-order mark kept.
      decoder_(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom) {
    kinds_.reserve(types_.size());
    using namespace pg_type_oids;
    for (const Oid type : types_) {
        if (type == kBool) {
            kinds_.push_back(Kind::boolean);
        } else if (type == kInt2 || type == kInt4 || type == kInt8 || type == kOid) {
            kinds_.push_back(Kind::integer);
        } else {
            kinds_.push_back(pgCellIsText(type) ? Kind::text : Kind::other);
        }
    }
    fields_.resize(types_.size());
}

DbCellRow PgRowCells::read(const PGresult* r, int row) {
    const int columns = int(types_.size());
    // UTF-8 decodes to at most one UTF-16 unit per byte (a malformed byte to one U+FFFD); each text gets a NUL
    // after it, since QString::utf16() hands a string's data on as it is.
    qsizetype units = 0;
    int texts = 0;
    for (int c = 0; c < columns; ++c) {
        Field& f = fields_[size_t(c)];
        f.length = PQgetlength(r, row, c);
        // NULL has length 0.
        f.null = f.length == 0 && PQgetisnull(r, row, c) == 1;
        f.value = PQgetvalue(r, row, c);
        f.shared = kinds_[size_t(c)] == Kind::text && f.length > 0 && f.length <= CellCap::maxChars;
        if (f.shared) {
            units += f.length + 1;
            ++texts;
        }
    }
    if (units > left_) {
        block_ = QString(std::max(units, kBlockUnits), Qt::Uninitialized);
        free_ = block_.data_ptr().data();
        left_ = block_.size();
    }
    auto* const block = block_.data_ptr().d_ptr();
    // Each shared text holds one reference to the block, all of a row's taken at once.
    if (texts > 0) block->ref_.fetchAndAddRelaxed(texts);

    // Null cells, each then made in place (a null cell holds nothing that would need destroying first).
    DbCellRow cells(columns);
    DbCell* out = cells.data();
    for (int c = 0; c < columns; ++c) {
        const Field& f = fields_[size_t(c)];
        if (f.null) continue;
        const Kind kind = kinds_[size_t(c)];
        if (f.shared) {
            char16_t* start = free_;
            qsizetype size = f.length;
            if (!widenAscii(f.value, f.length, start)) {
                const QByteArrayView bytes(f.value, f.length);
                size = reinterpret_cast<char16_t*>(decoder_.appendToBuffer(reinterpret_cast<QChar*>(start), bytes)) -
                       start;
            }
            start[size] = u'\0';
            free_ += size + 1;
            left_ -= size + 1;
            // The string shares the block, with the reference taken above.
            QString text;
            text.data_ptr() = QString::DataPointer(block, start, size);
            setCell(out[c], std::move(text));
            continue;
        }
        if (kind == Kind::boolean) {
            setCell(out[c], f.length == 1 && f.value[0] == 't');
            continue;
        }
        if (kind == Kind::integer) {
            qlonglong n = 0;
            const auto [end, error] = std::from_chars(f.value, f.value + f.length, n);
            if (error == std::errc() && end == f.value + f.length) {
                setCell(out[c], n);
                continue;
            }
        }
        // A value of at most the cap in bytes is at most the cap in characters, and bytea's text is longer than
        // its bytes: only longer values need the cap's look.
        if (capCells_ && f.length > CellCap::maxChars) {
            out[c] = CellCap::apply(pgCell(types_[size_t(c)], f.value, f.length, false));
        } else {
            new (out + c) DbCell(pgCell(types_[size_t(c)], f.value, f.length, false));
        }
    }
    return cells;
}

DbCellRow pgRowCells(const PGresult* result, int row, const std::vector<Oid>& types, bool capCells) {
    PgRowCells reader(types, capCells);
    return reader.read(result, row);
}

}  // namespace virel
