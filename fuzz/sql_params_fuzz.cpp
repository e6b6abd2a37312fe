// The named-to-positional translator: every @name (PostgreSQL) or :name (MySQL) it replaces becomes one
// parameter the server reads as such, none of the given names is left behind in code, and strings, quoted
// names and comments come out exactly as they went in.

#include "app/core/sql/sql_lexer.h"
#include "app/core/sql/sql_param_translator.h"
#include "fuzz/support/fuzz_support.h"

#include <QStringList>

using namespace virel;

namespace {

// The texts of strings, quoted names and comments, in order.
QStringList untouchable(const QString& sql, const QList<SqlToken>& tokens) {
    QStringList out;
    for (const SqlToken& t : tokens) {
        if (t.isComment() || t.kind == SqlTokenKind::string || t.kind == SqlTokenKind::quotedName) {
            out.append(t.text(sql).toString());
        }
    }
    return out;
}

// Where the server reads a parameter: $n in PostgreSQL, ? in MySQL.
int parameters(const QString& sql, const QList<SqlToken>& tokens, bool pg) {
    int n = 0;
    for (const SqlToken& t : tokens) n += pg ? t.kind == SqlTokenKind::parameter : t.isSymbol(sql, u'?');
    return n;
}

// The markers followed by a given name, as the translator's own lexer finds them.
int markers(const QString& sql, const QList<SqlToken>& t, QChar marker, const QVariantMap& params) {
    int n = 0;
    for (qsizetype k = 0; k + 1 < t.size(); ++k) {
        n += t[k].isSymbol(sql, marker) && t[k + 1].kind == SqlTokenKind::word && t[k + 1].begin == t[k].end &&
             params.contains(t[k + 1].text(sql).toString());
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool pg = in.ConsumeBool();
    const SqlDialect dialect = pg ? SqlDialect::postgres : SqlDialect::mysql;
    QVariantMap params;
    const int count = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
        const QString name =
            in.ConsumeBool() ? QStringLiteral("f%1").arg(in.ConsumeIntegralInRange(0, 12)) : fuzz::shortText(in, 6);
        if (!name.isEmpty()) params.insert(name, i);
    }
    const QString sql = fuzz::remainingText(in);

    const PositionalSql out = SqlParamTranslator::toPositional(sql, dialect, params);
    if (params.isEmpty()) {
        FUZZ_CHECK(out.sql == sql && out.values.isEmpty(), fuzz::quoted(sql));
        return 0;
    }
    const SqlReading reading = SqlReading::standard(dialect);
    const QList<SqlToken> before = lexSql(sql, reading);
    const QList<SqlToken> after = lexSql(out.sql, reading);
    const QString detail = fuzz::quoted(sql) + " -> " + fuzz::quoted(out.sql);

    FUZZ_CHECK(untouchable(sql, before) == untouchable(out.sql, after), detail);
    const int replaced = markers(sql, before, pg ? u'@' : u':', params);
    FUZZ_CHECK(parameters(out.sql, after, pg) == parameters(sql, before, pg) + replaced, detail);
    FUZZ_CHECK(markers(out.sql, after, pg ? u'@' : u':', params) == 0, detail);
    if (!pg) FUZZ_CHECK(out.values.size() == replaced, detail);
    if (pg) FUZZ_CHECK(out.values.size() <= replaced, detail);
    return 0;
}
