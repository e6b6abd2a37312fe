#pragma once

#include "app/domain/entities/session_meta.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

class VirelDatabase;

// Records a successful open in sessions_meta: one row per asset and kind, titled by the kind's name, its time
// the UTC time now; then keeps the 200 newest rows. One transaction, so two opens at once never add two rows.
QCoro::Task<void> recordSessionHistory(std::shared_ptr<VirelDatabase> database, QString assetId, SessionKind kind);

}  // namespace virel
