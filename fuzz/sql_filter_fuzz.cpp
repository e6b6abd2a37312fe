// The filter line parser and the WHERE builder: a parsed filter names one of the table's columns, and the
// built WHERE text holds nothing but quoted allowed columns, operators, placeholders and fixed keywords, so
// no value ever enters the SQL text.

#include "app/core/sql/filter/sql_filter_builder.h"
#include "app/core/sql/filter/sql_filter_parser.h"
#include "app/core/sql/sql_guard.h"
#include "app/core/sql/sql_lexer.h"
#include "fuzz/support/fuzz_support.h"

#include "app/core/errors/virel_exception.h"

#include <QSet>

using namespace virel;

namespace {

// Both the allowed list given to the parser and builder and the pool for made-up filters. The
// names include the quote characters of both dialects, a dot, a blank, mixed case and non-ASCII
// letters.
const QStringList kColumns = {QStringLiteral("id"),     QStringLiteral("name"), QStringLiteral("Created_At"),
                              QStringLiteral("a_b"),    QStringLiteral("城市"), QStringLiteral("x y"),
                              QStringLiteral("a\"b.c"), QStringLiteral("q`t")};

// Splits the text with the dialect's own lexer and judges each token by its kind. A kind without a
// case of its own fails in the default branch, so a new sort of token in the built text has to be
// admitted here first.
void checkWhere(const SqlWhere& where, const QStringList& allowed, SqlDialect dialect, const QString& detail) {
    // Compared with case, so a lower-case "and" would be taken for a placeholder name. E stands
    // here for a lexer that splits the prefix from its literal; the string case accepts the two as
    // one token.
    static const QSet<QString> keywords = {QStringLiteral("AND"),  QStringLiteral("IS"),   QStringLiteral("NOT"),
                                           QStringLiteral("NULL"), QStringLiteral("LIKE"), QStringLiteral("ESCAPE"),
                                           QStringLiteral("E")};
    const bool pg = dialect == SqlDialect::postgres;
    const QString& sql = where.text;
    const QList<SqlToken> t = lexSql(sql, SqlReading::standard(dialect));
    for (qsizetype k = 0; k < t.size(); ++k) {
        const QStringView text = t[k].text(sql);
        switch (t[k].kind) {
            case SqlTokenKind::space:
                break;
            case SqlTokenKind::quotedName:
                // Compared with its quoting undone, so a doubled quote inside the name counts as
                // one character.
                FUZZ_CHECK(allowed.contains(unquotedName(sql, t[k])), detail + " column " + text.toString());
                break;
            // A word that is no keyword must directly follow the marker, "@" for PostgreSQL and
            // ":" for MySQL, with no space token between, and be bound in params without it: ":p0"
            // needs the key "p0".
            case SqlTokenKind::word:
                if (keywords.contains(text.toString())) break;
                // A placeholder's name right after its marker.
                FUZZ_CHECK(k > 0 && t[k - 1].isSymbol(sql, pg ? u'@' : u':') && where.params.contains(text.toString()),
                           detail + " word " + text.toString());
                break;
            case SqlTokenKind::string:
                // Whole tokens are compared: the empty string, or two backslashes in quotes with
                // or without the E prefix. A literal with other content fails.
                FUZZ_CHECK(text == u"''" || text == u"'\\\\'" || text == u"E'\\\\'",
                           detail + " string " + text.toString());
                break;
            case SqlTokenKind::symbol:
                // Looking at the first character lets "<=" pass whether it is lexed as one token
                // or two. Parentheses, commas and semicolons fail.
                FUZZ_CHECK(QStringLiteral("=<>@:.").contains(text[0]), detail + " symbol " + text.toString());
                break;
            default:
                FUZZ_CHECK(false, detail + " token " + text.toString());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const SqlDialect dialect = in.ConsumeBool() ? SqlDialect::postgres : SqlDialect::mysql;

    // Filters made up from the input, on columns that may or may not be allowed.
    QList<SqlColumnFilter> filters;
    const int count = in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < count; ++i) {
        SqlColumnFilter f;
        f.column = in.ConsumeBool() ? kColumns[in.ConsumeIntegralInRange<int>(0, kColumns.size() - 1)]
                                    : fuzz::shortText(in, 12);
        // The range ends at isNotEmpty, so an operator declared after it would never be drawn.
        f.op = SqlFilterOp(in.ConsumeIntegralInRange(0, int(SqlFilterOp::isNotEmpty)));
        f.value = fuzz::shortText(in, 16);
        filters.append(f);
    }
    // Must come after the filters are drawn, as it takes all the input that is left.
    const QString line = fuzz::remainingText(in);

    const std::optional<SqlColumnFilter> parsed = SqlFilterParser::tryParse(line, kColumns);
    if (parsed) {
        FUZZ_CHECK(kColumns.contains(parsed->column), fuzz::quoted(line));
        const bool unary = parsed->op == SqlFilterOp::isNull || parsed->op == SqlFilterOp::isNotNull;
        // Holds in both directions: the two null tests carry no value, and a filter parsed with
        // another operator must have one.
        FUZZ_CHECK(unary == parsed->value.isEmpty(), fuzz::quoted(line));
        filters.append(*parsed);
    }

    try {
        // Success requires each column to be allowed and quotable; the catch below requires at
        // least one that is not. With no filters, a refusal therefore fails the check.
        const SqlWhere where = SqlFilterBuilder::build(kColumns, dialect, filters);
        for (const SqlColumnFilter& f : filters) {
            FUZZ_CHECK(kColumns.contains(f.column) && SqlGuard::isQuotableName(f.column), fuzz::quoted(f.column));
        }
        checkWhere(where, kColumns, dialect, fuzz::quoted(line));
    } catch (const ArgumentError&) {
        bool refusable = false;
        for (const SqlColumnFilter& f : filters) {
            refusable = refusable || !kColumns.contains(f.column) || !SqlGuard::isQuotableName(f.column);
        }
        FUZZ_CHECK(refusable, fuzz::quoted(line));
    }
    return 0;
}
