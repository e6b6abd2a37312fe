/*
 * Formats a reported error's number, SQLSTATE and message as display text.
 */
#include "app/data/adapters/mysql/mysql_error.h"

namespace virel {

QString MysqlError::text() const {
    // SQLSTATE and message go in through one arg call, so a "%3" inside either stays literal.
    return QStringLiteral("MySQL error %1 (%2): %3").arg(number_).arg(sqlState_, message_);
}

}  // namespace virel
