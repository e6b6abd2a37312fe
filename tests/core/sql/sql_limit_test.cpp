/*
 * Checks how SqlGuard::enforceSelectLimit bounds the rows a SELECT returns: it appends a LIMIT,
 * lowers a literal one that is too high, or hands the text back as it was. Rows valid for both
 * dialects sit in one list that runs once for each, and forms special to one dialect go through
 * the same helper.
 */
#include "app/core/sql/sql_guard.h"
#include "tests/core/sql/sql_guard_rows.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

struct LimitRow {
    const char* in;
    // The bound asked for, which is clamped before use: the rows show 0 and -5 acting as 1, and
    // 100000 acting as 5000.
    int limit;
    const char* out;  // nullptr: the given text unchanged
};

void expectRows(SqlDialect d, std::initializer_list<LimitRow> rows) {
    for (const LimitRow& r : rows) {
        const QString in = QString::fromUtf8(r.in);
        // Unchanged means character for character, so the row of three blanks must come back as
        // three blanks. When a LIMIT is appended, outer blanks and the closing semicolon go: `
        // select 1 ;  ` becomes `select 1 LIMIT 100`.
        const QString want = r.out ? QString::fromUtf8(r.out) : in;
        EXPECT_EQ(SqlGuard::enforceSelectLimit(in, r.limit, d), want)
            << (d == pg ? "postgres: " : "mysql: ") << r.in << " / " << r.limit;
    }
}

// The twenty-digit LIMIT does not fit in 64 bits, so a failed conversion has to count as too high
// and not as no number. `LIMIT 100` under a bound of 100 stays, since only a larger count is
// rewritten. `selection` begins with the keyword but is another word.
const std::initializer_list<LimitRow> bothDialects = {
    {"SELECT 1", 100, "SELECT 1 LIMIT 100"},
    {"SELECT 1;", 100, "SELECT 1 LIMIT 100"},
    {"  select 1 ;  ", 100, "select 1 LIMIT 100"},
    {"SELECT * FROM t LIMIT 50", 100, nullptr},
    {"SELECT * FROM t LIMIT 100", 100, nullptr},
    // Rewritten in place, in the user's own text, comments included.
    {"SELECT * FROM t /* keep */ LIMIT 9999", 100, "SELECT * FROM t /* keep */ LIMIT 100"},
    {"select * from t limit 9999 offset 20", 100, "select * from t LIMIT 100 offset 20"},
    {"SELECT * FROM t LIMIT /* c */ 9999", 100, "SELECT * FROM t LIMIT 100"},
    {"SELECT * FROM t LIMIT 99999999999999999999", 100, "SELECT * FROM t LIMIT 100"},
    // A LIMIT anywhere counts, also in a subquery.
    {"SELECT * FROM t WHERE id IN (SELECT id FROM u LIMIT 5)", 100, nullptr},
    // Never a second LIMIT where one stands.
    {"SELECT * FROM t LIMIT(9999)", 100, nullptr},
    {"SELECT * FROM t LIMIT 1e6", 100, nullptr},
    {"SELECT * FROM t FETCH FIRST 9999 ROWS ONLY", 100, nullptr},
    // A LIMIT inside a string is no LIMIT.
    {"SELECT 'limit 5' FROM t", 100, "SELECT 'limit 5' FROM t LIMIT 100"},
    {"SELECT '--' AS a, '/*' AS b FROM t", 100, "SELECT '--' AS a, '/*' AS b FROM t LIMIT 100"},
    // The line comment swallows the appended limit; the database then reads it as part of the comment.
    {"SELECT * FROM t -- note", 100, "SELECT * FROM t -- note LIMIT 100"},
    {"SELECT 1", 0, "SELECT 1 LIMIT 1"},
    {"SELECT 1", -5, "SELECT 1 LIMIT 1"},
    {"SELECT 1", 100000, "SELECT 1 LIMIT 5000"},
    {"SELECT * FROM t LIMIT 9999", 100000, "SELECT * FROM t LIMIT 5000"},
    {"SELECT 1; SELECT 2", 100, nullptr},
    {"SELECT ';' FROM t", 100, nullptr},
    {"SELECT * INTO t2 FROM t", 100, nullptr},
    {"SELECT * FROM t FOR UPDATE", 100, nullptr},
    {"SELECT * FROM t for\n  update", 100, nullptr},
    {"", 100, nullptr},
    {"   ", 100, nullptr},
    {"UPDATE t SET a = 1", 100, nullptr},
    {"WITH a AS (SELECT 1) SELECT * FROM a", 100, nullptr},
    {"/* lead */ SELECT 1", 100, "/* lead */ SELECT 1 LIMIT 100"},
    {"SELECT selected FROM t", 100, "SELECT selected FROM t LIMIT 100"},
    {"selection", 100, nullptr},
};

TEST(SqlGuardLimit, PostgresRows) { expectRows(pg, bothDialects); }
TEST(SqlGuardLimit, MysqlRows) { expectRows(my, bothDialects); }

TEST(SqlGuardLimit, DialectSpecificForms) {
    // `ALL` and `$1` offer no number to compare, so the text stays, and no second LIMIT is added.
    expectRows(pg, {
                       {"SELECT * FROM t LIMIT ALL", 100, nullptr},
                       {"SELECT * FROM t LIMIT $1", 100, nullptr},
                       {"SELECT $$ limit 5 $$ FROM t", 100, "SELECT $$ limit 5 $$ FROM t LIMIT 100"},
                       {"SELECT a #> b FROM t LIMIT 9999", 100, "SELECT a #> b FROM t LIMIT 100"},
                   });
    // In `LIMIT 20, 9999` the second number is the count; lowering the first would move the page.
    // `LIMIT 10000, 5` therefore stays whole: its count of 5 is within 100, however large the
    // offset.
    expectRows(my, {
                       // LIMIT offset, count: the count is bounded, the offset kept.
                       {"SELECT * FROM t LIMIT 20, 9999", 100, "SELECT * FROM t LIMIT 20, 100"},
                       {"SELECT * FROM t LIMIT 10000, 5", 100, nullptr},
                       {"SELECT * FROM t LIMIT 10, ?", 100, nullptr},
                       {"SELECT * FROM t LIMIT ?", 100, nullptr},
                       {"SELECT 1 # note", 100, "SELECT 1 # note LIMIT 100"},
                       {"SELECT `limit` FROM t", 100, "SELECT `limit` FROM t LIMIT 100"},
                   });
}

}  // namespace
}  // namespace virel
