#pragma once

#include "app/core/errors/virel_exception.h"
#include "app/core/sql/sql_guard.h"

namespace virel {

// The code of the error a database adapter fails with when read-only mode refuses a text.
inline QString readOnlyRefusalCode() { return QStringLiteral("read_only"); }

// Fails with VirelException("只读模式：" and the verdict's reason, "read_only") unless the verdict allows.
inline void requireReadOnlyVerdict(const SqlReadOnlyVerdict& verdict) {
    if (verdict.allowed) return;
    throw VirelException(SqlGuard::readOnlyRefusal() + QStringLiteral("：") + verdict.reason, readOnlyRefusalCode());
}

}  // namespace virel
