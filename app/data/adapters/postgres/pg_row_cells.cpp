#include "app/data/adapters/postgres/pg_row_cells.h"

#include "app/core/results/cell_cap.h"
#include "app/core/text/utf8_text.h"
#include "app/data/adapters/postgres/pg_values.h"

#include <QString>
#include <QStringDecoder>

namespace virel {
namespace {

DbCell rowCell(const PGresult* r, int row, int column, Oid type, bool capCells) {
    const int length = PQgetlength(r, row, column);
    const bool isNull = PQgetisnull(r, row, column) == 1;
    DbCell cell = pgCell(type, PQgetvalue(r, row, column), length, isNull);
    // A value of at most the cap in bytes is at most the cap in characters, and bytea's text is longer than its
    // bytes: only longer values need the cap's look.
    return capCells && length > CellCap::maxChars ? CellCap::apply(cell) : cell;
}

// A text short enough to need no cap, decoded into the row's buffer.
bool sharesBuffer(const PGresult* r, int row, int column, Oid type) {
    return pgCellIsText(type) && PQgetisnull(r, row, column) == 0 && PQgetlength(r, row, column) <= CellCap::maxChars;
}

}  // namespace

DbCellRow pgRowCells(const PGresult* r, int row, const std::vector<Oid>& types, bool capCells) {
    const int columns = int(types.size());
    DbCellRow cells;
    cells.reserve(columns);
    // UTF-8 decodes to at most one UTF-16 unit per byte (a malformed byte to one U+FFFD); each text gets a NUL
    // after it, since QString::utf16() hands a string's data on as it is.
    qsizetype units = 0;
    int texts = 0;
    for (int c = 0; c < columns; ++c) {
        if (!sharesBuffer(r, row, c, types[size_t(c)])) continue;
        units += PQgetlength(r, row, c) + 1;
        ++texts;
    }
    if (texts < 2) {
        for (int c = 0; c < columns; ++c) cells.append(rowCell(r, row, c, types[size_t(c)], capCells));
        return cells;
    }

    QString buffer(units, Qt::Uninitialized);
    QString::DataPointer& shared = buffer.data_ptr();
    char16_t* out = shared.data();
    // As textFromUtf8: exactly as the bytes say, a leading byte-order mark kept.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    for (int c = 0; c < columns; ++c) {
        if (!sharesBuffer(r, row, c, types[size_t(c)])) {
            cells.append(rowCell(r, row, c, types[size_t(c)], capCells));
            continue;
        }
        char16_t* start = out;
        const QByteArrayView bytes(PQgetvalue(r, row, c), PQgetlength(r, row, c));
        out = reinterpret_cast<char16_t*>(decoder.appendToBuffer(reinterpret_cast<QChar*>(out), bytes));
        const qsizetype size = out - start;
        *out++ = u'\0';
        if (size == 0) {
            cells.append(textFromUtf8(bytes.data(), 0));  // empty, not null
            continue;
        }
        // A string that shares the buffer's block (one more reference to it) and points into it. Any change to
        // one cell copies its own part out first, as with any shared string.
        shared.d_ptr()->ref();
        cells.append(QString(QString::DataPointer(shared.d_ptr(), start, size)));
    }
    return cells;
}

}  // namespace virel
