#pragma once

#include <QString>

namespace virel {

// What a MySQL connection was opened with, kept for the reconnect after an interrupt. The password stays in
// memory for the adapter's life.
struct MysqlEndpoint {
    QString host;
    int port = 3306;
    QString username;
    QString password;
    QString database;
    bool allowInsecureFallback = false;
};

}  // namespace virel
