/*
 * Passes each call on to the one SqliteConnection held by reference, so rows, errors and nesting
 * depth are the connection's own.
 */
#include "app/data/database/db_statements.h"

#include "app/data/database/db_schema.h"
#include "app/data/database/sqlite_connection.h"

namespace virel {

QList<DbRow> DbStatements::select(const QString& sql, const QVariantList& parameters) {
    return connection_.select(sql, parameters);
}

void DbStatements::selectEach(const QString& sql, const QVariantList& parameters,
                              const std::function<void(const DbRowView&)>& onRow) {
    connection_.selectEach(sql, parameters, onRow);
}

void DbStatements::execute(const QString& sql, const QVariantList& parameters) { connection_.execute(sql, parameters); }

// The plain end of the runInTransaction template, which stores the body's result through a lambda;
// this keeps the connection's full type out of the header.
void DbStatements::transaction(const std::function<void()>& step) { connection_.runInTransaction(step); }

void DbStatements::pruneSessionsMeta() { dbschema::pruneSessionsMeta(connection_); }

int DbStatements::savepointDepth() const { return connection_.savepointDepth(); }

}  // namespace virel
