#pragma once

#include <QString>

namespace virel {

// The parameters of a SQL server connect, kept by the adapter for the reconnect after an interrupt. The password
// stays in memory for the adapter's life.
struct DbEndpoint {
    QString host;
    int port = 0;
    QString username;
    QString password;
    QString database;
    // Retry without TLS when the TLS connect fails (the user's explicit choice).
    bool allowInsecureFallback = false;
};

}  // namespace virel
