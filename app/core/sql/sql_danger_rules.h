#pragma once

#include "app/core/sql/sql_lexer.h"

#include <QString>

namespace virel {

// Whether the text may write, change the server or the session in ways a read-only look must not, or leave a
// read-only transaction, when the server reads it the way `reading` describes. Every statement is judged
// wherever it begins: behind parentheses, behind EXPLAIN and its options, behind MariaDB's
// SET STATEMENT ... FOR and PostgreSQL's DECLARE ... CURSOR FOR.
bool isDangerousUnder(const QString& sql, const SqlReading& reading);

}  // namespace virel
