#include "app/data/adapters/postgres/pg_row_cells.h"

#include "app/core/results/cell_cap.h"
#include "app/data/adapters/postgres/pg_type_oids.h"
#include "app/data/adapters/postgres/pg_values.h"

#include <algorithm>
#include <charconv>
#include <new>

namespace virel {
namespace {

// Copies ASCII bytes to UTF-16 units, and tells whether they all were ASCII (else `out` holds nothing of use).
// Such bytes are their own UTF-8 decoding, and a byte-order mark or a malformed byte is never ASCII.
bool widenAscii(const char* in, qsizetype size, char16_t* out) {
    unsigned char seen = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(in[i]);
        seen |= byte;
        out[i] = byte;
    }
    return seen < 0x80;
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
            // A null string in the cell, then given the text in the block and the reference taken above.
            new (out + c) DbCell(QString());
            QString::DataPointer& text = static_cast<QString*>(out[c].data())->data_ptr();
            text.d = block;
            text.ptr = start;
            text.size = size;
            continue;
        }
        if (kind == Kind::boolean) {
            new (out + c) DbCell(f.length == 1 && f.value[0] == 't');
            continue;
        }
        if (kind == Kind::integer) {
            qlonglong n = 0;
            const auto [end, error] = std::from_chars(f.value, f.value + f.length, n);
            if (error == std::errc() && end == f.value + f.length) {
                new (out + c) DbCell(n);
                continue;
            }
        }
        DbCell cell = pgCell(types_[size_t(c)], f.value, f.length, false);
        // A value of at most the cap in bytes is at most the cap in characters, and bytea's text is longer than
        // its bytes: only longer values need the cap's look.
        out[c] = capCells_ && f.length > CellCap::maxChars ? CellCap::apply(cell) : std::move(cell);
    }
    return cells;
}

DbCellRow pgRowCells(const PGresult* result, int row, const std::vector<Oid>& types, bool capCells) {
    PgRowCells reader(types, capCells);
    return reader.read(result, row);
}

}  // namespace virel
