#pragma once

#include "virel_terminal/src/terminal_model.h"
#include "virel_terminal/src/utf8_chunk_joiner.h"

#include <QByteArrayView>

#include <vterm.h>

#include <deque>
#include <string>
#include <vector>

namespace virel::test {

// libvterm's own screen layer, with the alternate screen enabled and a scroll-back kept from sb_pushline: the
// reference the terminal model is compared with, fed the same bytes in the same chunks.
class ReferenceScreen {
  public:
    ReferenceScreen(int columns, int rows, int maxScrollback);
    ~ReferenceScreen();
    ReferenceScreen(const ReferenceScreen&) = delete;
    ReferenceScreen& operator=(const ReferenceScreen&) = delete;

    void write(QByteArrayView bytes);
    void resize(int columns, int rows);
    VTermScreenCell cell(int row, int column) const;
    VTermPos cursor() const;
    int rows() const;
    int columns() const;

    std::deque<std::vector<VTermScreenCell>> scrollback;
    long long pushed = 0;
    int maxScrollback;

  private:
    static int pushLine(int cols, const VTermScreenCell* cells, void* user);
    static int popLine(int cols, VTermScreenCell* cells, void* user);

    VTerm* vt_;
    VTermScreen* screen_;
};

// The first difference between the model and the reference (screen cells, cursor, scroll-back), or "".
// Cells in skipCells ({row, column} on screen) are not compared.
std::string firstDifference(const TerminalModel& model, const ReferenceScreen& reference,
                            const std::vector<std::pair<int, int>>& skipCells = {});

// The model and the reference, fed alike. The model holds a character split between two writes until its
// rest comes; libvterm's screen layer decodes each write on its own (the split character shows as U+FFFD), so
// the reference is given whole characters, as the SSH handle's joiner gave them before the model held them.
struct ScreenPair {
    ScreenPair(int columns, int rows, int maxScrollback = 1000)
        : model(columns, rows, maxScrollback), reference(columns, rows, maxScrollback) {}
    void write(QByteArrayView bytes) {
        model.write(bytes);
        reference.write(joiner.take(bytes.toByteArray()));
    }
    void resize(int columns, int rows) {
        model.resize(columns, rows);
        reference.resize(columns, rows);
    }
    std::string difference() const { return firstDifference(model, reference); }

    TerminalModel model;
    ReferenceScreen reference;
    Utf8ChunkJoiner joiner;
};

// The text of a model's screen row (blanks as spaces, trailing blanks dropped), for readable checks.
QString rowText(const TerminalModel& model, int row);

}  // namespace virel::test
