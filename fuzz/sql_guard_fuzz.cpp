// The SQL guard, the lexer under it and the limit rewrite, in both dialects, on UTF-8 and raw UTF-16 text:
// the lexer's tokens tile the text under every reading, the guard always answers, the rewrite never changes
// a text's danger class, stripping comments twice strips nothing more, and in read-only mode a text that
// passes is one statement of an allowed kind under every reading.

#include "app/core/sql/sql_guard.h"
#include "app/core/sql/sql_lexer.h"
#include "fuzz/support/fuzz_support.h"

using namespace virel;

namespace {

// The statement heads read-only mode allows, judged apart from the verdict's own reading: the first word of
// the only statement, behind opening parentheses.
bool oneAllowedStatement(const QString& sql, const SqlReading& r) {
    static const QStringList pgHeads = {"select", "with", "values", "table", "show", "explain"};
    static const QStringList myHeads = {"select",  "with",     "values", "table",   "show",
                                        "explain", "describe", "desc",   "analyze", "help"};
    int statements = 0;
    bool code = false;
    QString head;
    for (const SqlToken& t : lexSql(sql, r)) {
        if (t.unterminated || t.kind == SqlTokenKind::versionedOpen) return false;
        if (t.isGap()) continue;
        if (t.isSymbol(sql, u';')) {
            code = false;
            continue;
        }
        if (!code) {
            ++statements;
            code = true;
        }
        if (head.isEmpty() && !t.isSymbol(sql, u'(')) head = t.text(sql).toString().toLower();
    }
    const QStringList& heads = r.dialect == SqlDialect::postgres ? pgHeads : myHeads;
    return statements == 1 && heads.contains(head);
}

}  // namespace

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

    static const SqlVolatileFunctions catalogue =
        SqlVolatileFunctions::fromNames({"nextval", "setval", "random"}, {"count", "lower", "now", "sum"});
    const SqlReadOnlyVerdict verdict = SqlGuard::readOnlyVerdict(sql, dialect, catalogue);
    FUZZ_CHECK(verdict.allowed == verdict.reason.isEmpty(), fuzz::quoted(sql));
    if (verdict.allowed) {
        for (const SqlReading& r : SqlReading::all(dialect)) {
            FUZZ_CHECK(oneAllowedStatement(sql, r), fuzz::quoted(sql));
        }
    }

    const QString stripped = SqlGuard::stripComments(sql, dialect);
    FUZZ_CHECK(SqlGuard::stripComments(stripped, dialect) == stripped, fuzz::quoted(sql));
    return 0;
}
