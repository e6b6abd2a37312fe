#include "app/data/adapters/postgres/pg_row_cells.h"

#include "app/core/results/cell_cap.h"
#include "app/data/adapters/postgres/pg_type_oids.h"
#include "app/data/adapters/postgres/pg_values.h"

#include <charconv>
#include <new>

namespace virel {

PgRowCells::PgRowCells(std::vector<Oid> types, bool capCells) : types_(std::move(types)), capCells_(capCells) {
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
    qsizetype bytes = 0;
    int texts = 0;
    for (int c = 0; c < columns; ++c) {
        Field& f = fields_[size_t(c)];
        f.length = PQgetlength(r, row, c);
        // NULL has length 0.
        f.null = f.length == 0 && PQgetisnull(r, row, c) == 1;
        f.value = PQgetvalue(r, row, c);
        f.shared = kinds_[size_t(c)] == Kind::text && f.length > 0 && f.length <= CellCap::maxChars;
        if (f.shared) {
            bytes += f.length;
            ++texts;
        }
    }
    texts_.reserve(bytes, texts);

    // Null cells, each then made in place (a null cell holds nothing that would need destroying first).
    DbCellRow cells(columns);
    DbCell* out = cells.data();
    for (int c = 0; c < columns; ++c) {
        const Field& f = fields_[size_t(c)];
        if (f.null) continue;
        const Kind kind = kinds_[size_t(c)];
        if (f.shared) {
            dbSetCell(out[c], texts_.take(f.value, f.length));
            continue;
        }
        if (kind == Kind::boolean) {
            dbSetCell(out[c], f.length == 1 && f.value[0] == 't');
            continue;
        }
        if (kind == Kind::integer) {
            qlonglong n = 0;
            const auto [end, error] = std::from_chars(f.value, f.value + f.length, n);
            if (error == std::errc() && end == f.value + f.length) {
                dbSetCell(out[c], n);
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

}  // namespace virel
