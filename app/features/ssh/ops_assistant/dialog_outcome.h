#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

class QDialog;

namespace virel {

// Waits for an opened dialog without a nested event loop: its result code once it finishes, or nothing when it
// is destroyed first (its parent screen was taken down, for example by a lock). A plain wait for the finished
// signal would never resume in that case.
QCoro::Task<std::optional<int>> dialogOutcome(QDialog* dialog);

}  // namespace virel
