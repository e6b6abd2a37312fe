/*
 * Writes one ready-made statement for a table of a PostgreSQL or MySQL session, and nothing for
 * another kind of session or a name that cannot be quoted. The target is quoted once, before the
 * kind is looked at.
 */
#include "app/features/database/sql_templates.h"

#include "app/core/errors/virel_exception.h"

namespace virel {
namespace {

// A PostgreSQL string literal under standard_conforming_strings (the server's default): only the quote is special.
QString pgLiteral(QString text) { return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\''; }

}  // namespace

std::optional<QString> sqlTemplateText(SqlTemplateKind kind, DatabaseKind dialect, const QString& root,
                                       const QString& table) {
    if (dialect != DatabaseKind::postgres && dialect != DatabaseKind::mysql) return std::nullopt;
    QString target;
    try {
        // Runs for every kind, so a name that cannot be quoted is refused even for the PostgreSQL
        // desc, which never uses target.
        target = databaseQualifiedName(dialect, root, table);
    } catch (const ArgumentError&) {
        return std::nullopt;
    }
    switch (kind) {
        case SqlTemplateKind::select:
            return QStringLiteral("SELECT * FROM ") + target + QStringLiteral(" LIMIT 100;");
        case SqlTemplateKind::count:
            return QStringLiteral("SELECT COUNT(*) AS cnt FROM ") + target + u';';
        case SqlTemplateKind::desc:
            if (dialect == DatabaseKind::mysql) return QStringLiteral("SHOW FULL COLUMNS FROM ") + target + u';';
            // The names are values compared with the catalog here, not identifiers, so they go in
            // as literals: a table o'brien becomes 'o''brien'.
            return QStringLiteral(
                       "SELECT column_name, data_type, is_nullable FROM information_schema.columns WHERE "
                       "table_schema = ") +
                   pgLiteral(root) + QStringLiteral(" AND table_name = ") + pgLiteral(table) +
                   QStringLiteral(" ORDER BY ordinal_position;");
    }
    return std::nullopt;
}

}  // namespace virel
