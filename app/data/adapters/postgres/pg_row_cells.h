#pragma once

#include "app/data/adapters/db/db_cell.h"

#include <libpq-fe.h>

#include <vector>

namespace virel {

// One row of a text-format result as cells, each as pgCell makes it (through CellCap when capCells and the value
// is longer than the cap could let through). The row's texts are decoded into one buffer that their cells
// share: one allocation per text cell had been most of the time a page of rows took to convert.
DbCellRow pgRowCells(const PGresult* result, int row, const std::vector<Oid>& types, bool capCells);

}  // namespace virel
