#pragma once

#include "app/core/logging/virel_logger.h"

#include <QString>

namespace virel::test {

// How many entries of the log history carry exactly this message.
inline int countLogged(const QString& message) {
    int n = 0;
    for (const LogEntry& e : logHistory()) n += e.message == message ? 1 : 0;
    return n;
}

}  // namespace virel::test
