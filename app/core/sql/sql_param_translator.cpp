/*
 * Rewrites named parameters by walking the lexer's tokens: a marker symbol directly followed by a
 * word found in the parameter map becomes a placeholder, and its value is appended in placeholder
 * order. The text between replacements is copied verbatim from the source, so spacing, strings and
 * comments survive. With no parameters the statement comes back as it was.
 */
#include "app/core/sql/sql_param_translator.h"

#include "app/core/sql/sql_lexer.h"

#include <QHash>

namespace virel {

namespace {

bool continuesName(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' ||
           c.unicode() >= 0x80;
}

}  // namespace

PositionalSql SqlParamTranslator::toPositional(const QString& sql, SqlDialect dialect, const QVariantMap& params) {
    if (params.isEmpty()) return {sql, {}};
    const bool pg = dialect == SqlDialect::postgres;
    const QChar marker = pg ? u'@' : u':';
    const QList<SqlToken> t = lexSql(sql, SqlReading::standard(dialect));

    PositionalSql out;
    QHash<QString, int> numbers;
    qsizetype copied = 0;
    for (qsizetype k = 0; k + 1 < t.size(); ++k) {
        if (!t[k].isSymbol(sql, marker)) continue;
        const SqlToken& name = t[k + 1];
        // The word must touch its marker, so "@ id" stays as written.
        if (name.kind != SqlTokenKind::word || name.begin != t[k].end) continue;
        const QString key = name.text(sql).toString();
        const auto value = params.constFind(key);
        if (value == params.constEnd()) continue;

        out.sql += QStringView(sql).mid(copied, t[k].begin - copied);
        // Right after a name character PostgreSQL would read $1 as part of that name (x$1 is one identifier),
        // and the parameter would be gone.
        if (pg && t[k].begin > 0 && continuesName(sql[t[k].begin - 1])) out.sql += u' ';
        if (pg) {
            // In "a = @x OR b = @x" the first @x appends the value and gets number 1, the second
            // finds 1 again: two $1, one value.
            auto it = numbers.constFind(key);
            if (it == numbers.constEnd()) {
                out.values.append(*value);
                it = numbers.insert(key, int(out.values.size()));
            }
            out.sql += u'$' + QString::number(*it);
        } else {
            out.sql += u'?';
            out.values.append(*value);
        }
        copied = name.end;
        ++k;
    }
    out.sql += QStringView(sql).mid(copied);
    return out;
}

}  // namespace virel
