#pragma once

#include "app/data/adapters/db/db_cell.h"

#include <QString>
#include <QStringDecoder>

#include <libpq-fe.h>

#include <vector>

namespace virel {

// The rows of one text-format result set as cells, each as pgCell makes it (through CellCap when capCells and
// the value is longer than the cap could let through). Texts are decoded into blocks that their cells share,
// rows after rows until a block is full: one allocation per text cell, and then one per row, had been most of
// the time a page of rows took to convert. A cell kept on its own keeps its block (at most kBlockUnits code
// units, or one row's texts when they are longer); any change to it copies its own text out first.
class PgRowCells {
  public:
    // UTF-16 code units of one shared block of texts.
    static constexpr qsizetype kBlockUnits = 4096;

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
    QString block_;
    char16_t* free_ = nullptr;
    qsizetype left_ = 0;
    QStringDecoder decoder_;
};

// One row on its own, as PgRowCells reads it.
DbCellRow pgRowCells(const PGresult* result, int row, const std::vector<Oid>& types, bool capCells);

}  // namespace virel
