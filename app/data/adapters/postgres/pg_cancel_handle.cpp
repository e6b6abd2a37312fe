/*
 * Sends libpq cancel requests one at a time under a mutex and frees the owned cancel object.
 */
#include "app/data/adapters/postgres/pg_cancel_handle.h"

namespace virel {

PgCancelHandle::~PgCancelHandle() {
    if (cancel_) PQfreeCancel(cancel_);
}

bool PgCancelHandle::cancel() {
    std::lock_guard lock(mutex_);
    if (!cancel_) return false;
    char error[256];
    return PQcancel(cancel_, error, sizeof error) == 1;
}

}  // namespace virel
