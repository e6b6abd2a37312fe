/*
 * Copies a whole page, rows included; the total can be set but not cleared.
 */
#include "app/data/adapters/db/db_browse_page.h"

namespace virel {

DbBrowsePage DbBrowsePage::copyWith(std::optional<qint64> newTotal) const {
    DbBrowsePage copy = *this;
    if (newTotal) copy.total = newTotal;
    return copy;
}

}  // namespace virel
