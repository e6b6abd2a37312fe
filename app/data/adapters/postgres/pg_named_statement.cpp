/*
 * Turns a statement with named parameters into UTF-8 text and a list of text values, in the order
 * the translator returned them.
 */
#include "app/data/adapters/postgres/pg_named_statement.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/sql/sql_param_translator.h"
#include "app/data/adapters/postgres/pg_values.h"

namespace virel {

PgStatement pgNamedStatement(const QString& sql, const QVariantMap& params) {
    const PositionalSql positional = SqlParamTranslator::toPositional(sql, SqlDialect::postgres, params);
    PgStatement statement;
    statement.sql = positional.sql.toUtf8();
    for (const QVariant& value : positional.values) {
        // An empty optional stays empty: PgSession::run passes it to libpq as a null pointer,
        // which means SQL NULL.
        std::optional<QByteArray> text = pgParamText(value);
        if (text && text->contains('\0')) throw ArgumentError(QStringLiteral("参数含有 NUL 字符"));
        statement.params.push_back(std::move(text));
    }
    return statement;
}

}  // namespace virel
