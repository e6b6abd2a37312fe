#include "app/core/sql/sql_param_translator.h"

#include "app/core/sql/sql_lexer.h"

#include <QHash>

namespace virel {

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
        if (name.kind != SqlTokenKind::word || name.begin != t[k].end) continue;
        const QString key = name.text(sql).toString();
        const auto value = params.constFind(key);
        if (value == params.constEnd()) continue;

        out.sql += QStringView(sql).mid(copied, t[k].begin - copied);
        if (pg) {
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
