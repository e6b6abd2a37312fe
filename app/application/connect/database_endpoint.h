#pragma once

#include "app/application/sessions/session_handle.h"
#include "app/domain/entities/asset.h"
#include "app/domain/entities/session_meta.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace virel {

// Where a database session connects, the asset's gaps filled with the defaults of its kind.
struct DatabaseEndpoint {
    SessionKind kind = SessionKind::postgres;
    QString host;
    int port = 0;
    // None: MySQL without a default database (PostgreSQL always has one).
    std::optional<QString> database;
    QString username;
    // None: Redis without AUTH.
    std::optional<QString> password;
    bool allowInsecureTls = false;
};

// The session kind of a database asset: mysql, postgres or redis; none for any other asset.
std::optional<SessionKind> databaseSessionKind(AssetType type);

// The asset's host or 127.0.0.1; its port or 3306 / 5432 / 6379; PostgreSQL's database "postgres" when none; its
// user name or the empty text; the password as given, none for Redis when it is empty.
DatabaseEndpoint databaseEndpointFor(const Asset& asset, SessionKind kind, QString password, bool allowInsecureTls);

// Makes the adapter of the endpoint's kind and connects it; the adapter is the session's handle.
using DatabaseConnector = std::function<QCoro::Task<SessionHandle>(DatabaseEndpoint endpoint)>;
QCoro::Task<SessionHandle> connectDatabase(DatabaseEndpoint endpoint);

}  // namespace virel
