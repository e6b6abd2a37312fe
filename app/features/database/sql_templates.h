#pragma once

#include "app/application/database/database_calls.h"

#include <QString>

#include <optional>

namespace virel {

// The SQL tab's template chips.
enum class SqlTemplateKind { select, count, desc };

// The statement a chip writes for the table root.table, the target quoted whole in the session's dialect:
//   select  SELECT * FROM <target> LIMIT 100;
//   count   SELECT COUNT(*) AS cnt FROM <target>;
//   desc    PostgreSQL: the columns from information_schema.columns, the names as string literals (an inner
//           quote doubled); MySQL: SHOW FULL COLUMNS FROM <target>;
// None for a name that cannot be quoted (the listings never give one) or a session that is no SQL database.
std::optional<QString> sqlTemplateText(SqlTemplateKind kind, DatabaseKind dialect, const QString& root,
                                       const QString& table);

}  // namespace virel
