/*
 * Tells primary-key columns from the catalogue's key text, ignoring case.
 */
#include "app/data/adapters/db/db_column_meta.h"

namespace virel {

bool DbColumnMeta::isPrimary() const { return key.toUpper().contains(QLatin1String("PRI")); }

}  // namespace virel
