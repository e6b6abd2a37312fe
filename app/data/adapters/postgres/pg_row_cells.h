#pragma once

#include "app/data/adapters/db/db_cell_builder.h"

#include <libpq-fe.h>

#include <vector>

namespace virel {

// The rows of one text-format result set as cells, each as pgCell makes it (through CellCap when capCells and
// the value is longer than the cap could let through). Texts short enough to need no cap are decoded into the
// blocks of a DbTextBlock, which their cells share.
class PgRowCells {
  public:
    PgRowCells(std::vector<Oid> types, bool capCells);

    // Row `row` of `result`, which has the columns of `types`.
    DbCellRow read(const PGresult* result, int row);

  private:
    // How a column's values become cells: read here (texts, booleans, integers) or by pgCell.
    enum class Kind : unsigned char { text, boolean, integer, other };
    struct Field {
        const char* value;
        int length;
        bool shared;  // a text short enough to need no cap, decoded into the block
        bool null;
    };

    std::vector<Oid> types_;
    std::vector<Kind> kinds_;
    bool capCells_;
    std::vector<Field> fields_;
    DbTextBlock texts_;
};

}  // namespace virel
