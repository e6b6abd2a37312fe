// The SQL guard, the lexer under it and the limit rewrite, in both dialects, on UTF-8 and raw UTF-16 text:
// the lexer's tokens tile the text under every reading, the guard always answers, the rewrite never changes
// a text's danger class, and stripping comments twice strips nothing more.

#include "app/core/sql/sql_guard.h"
#include "app/core/sql/sql_lexer.h"
#include "fuzz/support/fuzz_support.h"

using namespace virel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const SqlDialect dialect = in.ConsumeBool() ? SqlDialect::postgres : SqlDialect::mysql;
    const int limit = in.ConsumeIntegralInRange(-10, 6000);
    const QString sql = fuzz::remainingText(in);

    for (const SqlReading& r : SqlReading::all(dialect)) {
        qsizetype at = 0;
        for (const SqlToken& t : lexSql(sql, r)) {
            FUZZ_CHECK(t.begin == at && t.end > t.begin, fuzz::quoted(sql));
            at = t.end;
        }
        FUZZ_CHECK(at == sql.size(), fuzz::quoted(sql));
    }

    const bool dangerous = SqlGuard::isDangerous(sql, dialect);
    const QString limited = SqlGuard::enforceSelectLimit(sql, limit, dialect);
    FUZZ_CHECK(SqlGuard::isDangerous(limited, dialect) == dangerous,
               fuzz::quoted(sql) + " -> " + fuzz::quoted(limited));

    const QString stripped = SqlGuard::stripComments(sql, dialect);
    FUZZ_CHECK(SqlGuard::stripComments(stripped, dialect) == stripped, fuzz::quoted(sql));
    return 0;
}
