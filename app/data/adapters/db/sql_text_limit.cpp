#include "app/data/adapters/db/sql_text_limit.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/text/char_count.h"

namespace virel {

void checkSqlTextLength(const QString& sql) {
    // Fewer code units than the limit cannot be more characters than the limit.
    if (sql.size() <= maxSqlTextChars) return;
    if (charCount(sql) > maxSqlTextChars) throw ArgumentError(QStringLiteral("SQL 过长，已拒绝执行"));
}

}  // namespace virel
