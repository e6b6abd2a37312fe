#include "app/data/adapters/postgres/pg_row_cells.h"
#include "app/core/results/cell_cap.h"
#include "app/data/adapters/postgres/pg_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace virel {
namespace {

constexpr Oid kInt4 = 23, kText = 25, kVarchar = 1043, kBool = 16, kBytea = 17, kNumeric = 1700;

struct Column {
    Oid type;
    std::optional<std::string> value;  // none: NULL
};

// A one-row text-format result as the server would send it.
std::unique_ptr<PGresult, decltype(&PQclear)> resultOf(const std::vector<Column>& columns) {
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK), &PQclear);
    std::vector<PGresAttDesc> attributes(columns.size());
    std::vector<std::string> names(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        names[c] = "c" + std::to_string(c);
        attributes[c] = PGresAttDesc{names[c].data(), 0, 0, 0, columns[c].type, -1, -1};
    }
    EXPECT_EQ(PQsetResultAttrs(r.get(), int(attributes.size()), attributes.data()), 1);
    for (size_t c = 0; c < columns.size(); ++c) {
        const auto& v = columns[c].value;
        EXPECT_EQ(PQsetvalue(r.get(), 0, int(c), v ? const_cast<char*>(v->data()) : nullptr, v ? int(v->size()) : -1),
                  1);
    }
    return r;
}

std::string repeated(const std::string& piece, qsizetype times) {
    std::string out;
    for (qsizetype i = 0; i < times; ++i) out += piece;
    return out;
}

std::vector<Oid> typesOf(const std::vector<Column>& columns) {
    std::vector<Oid> types;
    for (const Column& c : columns) types.push_back(c.type);
    return types;
}

// Each row's cells are the very cells pgCell makes one at a time, whichever of them share the row's buffer.
TEST(PgRowCellsTest, CellsAreThoseOfOneCellAtATime) {
    const std::string longText(CellCap::maxChars + 10, 'x');
    const std::vector<std::vector<Column>> rows = {
        {{kInt4, "7"}, {kText, "name 7"}, {kNumeric, "1.25"}, {kText, std::nullopt}, {kBool, "t"}},
        // A leading byte-order mark kept, malformed and cut-off UTF-8, an empty text beside others.
        {{kText,
          "\xef\xbb\xbf"
          "abc"},
         {kVarchar,
          "a\xff"
          "b"},
         {kText, "\xe6\x96"},
         {kText, ""},
         {kText, "文本"}},
        // A value past the cap among short ones, bytes, and a single text.
        {{kText, longText}, {kText, "short"}, {kText, "other"}, {kBytea, "\\x00ff"}},
        {{kInt4, "1"}, {kText, "only one"}},
        // Texts exactly at the cap in bytes (ASCII, and multi-byte UTF-8 of fewer characters) and one byte past
        // it; non-ASCII beside ASCII, Latin-1 bytes that are no UTF-8, integers and booleans beside texts.
        {{kText, std::string(CellCap::maxChars, 'a')},
         {kText, repeated("\xe6\x96\x87", CellCap::maxChars / 3) + "ab"},
         {kVarchar, std::string(CellCap::maxChars - 2, 'b') + "\xc3\xa9"},
         {kText, std::string(CellCap::maxChars + 1, 'c')}},
        {{kText, "caf\xc3\xa9"}, {kText, "plain"}, {kText, "\xe9t\xe9"}, {kText, "\x7f\x01"}},
        // Sixteen-byte steps: non-ASCII in the tail after a whole step, in a later step, ASCII with a tail.
        {{kText, std::string(16, 'a') + "\xc3\xa9"},
         {kText, std::string(40, 'b') + "\xe2\x82\xac" + std::string(9, 'c')},
         {kVarchar, std::string(17, 'd')},
         {kText, "0123456789abcdef"}},
        {{kInt4, "-2147483648"}, {kInt4, "12x"}, {kBool, "f"}, {kText, "t"}, {kNumeric, "NaN"}, {kInt4, std::nullopt}},
    };
    for (const auto& columns : rows) {
        const auto r = resultOf(columns);
        for (const bool capCells : {false, true}) {
            const DbCellRow cells = PgRowCells(typesOf(columns), capCells).read(r.get(), 0);
            ASSERT_EQ(cells.size(), qsizetype(columns.size()));
            for (int c = 0; c < int(columns.size()); ++c) {
                const int length = PQgetlength(r.get(), 0, c);
                DbCell expected =
                    pgCell(columns[size_t(c)].type, PQgetvalue(r.get(), 0, c), length, PQgetisnull(r.get(), 0, c) == 1);
                if (capCells && length > CellCap::maxChars) expected = CellCap::apply(expected);
                EXPECT_EQ(cells[c], expected) << "column " << c << " cap " << capCells;
                EXPECT_EQ(cells[c].typeId(), expected.typeId()) << "column " << c;
                EXPECT_EQ(cells[c].isNull(), expected.isNull()) << "column " << c;
            }
        }
    }
}

// Texts that share one buffer still behave as strings of their own: each ends with a NUL where it ends, and a
// change to one leaves the others, and the result, as they were.
TEST(PgRowCellsTest, SharedTextsStayApart) {
    const std::vector<Column> columns = {{kText, "first"}, {kText, "second"}, {kText, "third"}};
    const auto r = resultOf(columns);
    DbCellRow cells = PgRowCells(typesOf(columns), true).read(r.get(), 0);
    QString first = cells[0].toString();
    EXPECT_EQ(first.utf16()[first.size()], u'\0');
    EXPECT_EQ(QString::fromUtf16(cells[1].toString().utf16()), QStringLiteral("second"));
    first.append(QStringLiteral("-more"));
    first[0] = QLatin1Char('F');
    QString third = cells[2].toString();
    cells.clear();  // the row's own references go; the kept strings hold the buffer
    third.prepend(QStringLiteral(">"));
    EXPECT_EQ(first, QStringLiteral("First-more"));
    EXPECT_EQ(third, QStringLiteral(">third"));
    const DbCellRow again = PgRowCells(typesOf(columns), true).read(r.get(), 0);
    EXPECT_EQ(again, (DbCellRow{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
}

// One reader over many rows: the rows' texts fill block after block (a row that does not fit any more starts a
// new one, a row longer than a block gets one of its own), and every cell is still the one pgCell makes, also
// once the reader and the other rows are gone.
TEST(PgRowCellsTest, RowsAcrossBlocksAreThoseOfOneCellAtATime) {
    std::vector<std::vector<Column>> rows;
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(i);
        std::string wide(size_t(i % 7 == 0 ? DbTextBlock::kBlockUnits / 3 : 1 + i % 50), char('a' + i % 26));
        if (i % 5 == 0) wide += "\xe6\x96\x87";  // 文
        rows.push_back({{kInt4, n}, {kText, "name " + n}, {kVarchar, wide}, {kText, i % 3 ? n : "\xef\xbb\xbf" + n}});
    }
    rows.push_back(
        {{kInt4, "0"}, {kText, std::string(DbTextBlock::kBlockUnits + 5, 'z')}, {kText, "after"}, {kText, "x"}});
    std::vector<std::unique_ptr<PGresult, decltype(&PQclear)>> results;
    DbCellRows read;
    {
        PgRowCells reader(typesOf(rows.front()), true);
        for (const auto& columns : rows) {
            results.push_back(resultOf(columns));
            read.append(reader.read(results.back().get(), 0));
        }
    }
    const DbCellRow kept = read[200];
    read.remove(100, 200);
    for (qsizetype i = 0; i < read.size(); ++i) {
        const size_t source = size_t(i < 100 ? i : i + 200);
        for (int c = 0; c < int(rows[source].size()); ++c) {
            const PGresult* r = results[source].get();
            const DbCell expected = pgCell(rows[source][size_t(c)].type, PQgetvalue(r, 0, c), PQgetlength(r, 0, c),
                                           PQgetisnull(r, 0, c) == 1);
            ASSERT_EQ(read[i][c], expected) << "row " << source << " column " << c;
            ASSERT_EQ(read[i][c].typeId(), expected.typeId()) << "row " << source << " column " << c;
        }
    }
    EXPECT_EQ(kept,
              (DbCellRow{qlonglong(200), QStringLiteral("name 200"), QString::fromUtf8("s文"), QStringLiteral("200")}));
}

}  // namespace
}  // namespace virel
