#pragma once

#include "virel_terminal/src/terminal_cell.h"
#include "virel_terminal/src/terminal_cells.h"

#include <vector>

namespace virel {

// One row of text. A screen row stores a cell for every column, but only cells before `used` count: the cells
// past them read as default blanks whatever they hold, so a row is cleared by forgetting its used cells. A
// scroll-back line holds a copy of a screen row's cells up to its last one that is not a default blank.
struct TerminalLine {
    TerminalCells cells;
    int used = 0;
    // Marks of the cells whose markCount is above 0, in no particular order.
    std::vector<TerminalMarks> marks;

    // The cell at col, or a default blank past the used cells.
    const TerminalCell& cell(int col) const {
        static const TerminalCell blank{};
        return col >= 0 && col < used ? cells[static_cast<std::size_t>(col)] : blank;
    }
    // The combining marks of the cell at col (markCount of them), or null.
    const char32_t* marksAt(int col) const {
        for (const TerminalMarks& m : marks) {
            if (m.column == col) return m.marks.data();
        }
        return nullptr;
    }
};

}  // namespace virel
