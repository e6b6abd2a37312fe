#pragma once

#include "app/data/adapters/postgres/pg_statement.h"

#include <QString>
#include <QVariantMap>

namespace virel {

// A statement of the adapter's own with named parameters (@name) as positional ones ($1, $2, ...) with their
// values as text parameters, never spliced into the text. Fails with ArgumentError "参数含有 NUL 字符" for a
// value holding a NUL character, which libpq's C strings would silently cut off there (an edit keyed on the
// cut value could address another row).
PgStatement pgNamedStatement(const QString& sql, const QVariantMap& params);

}  // namespace virel
