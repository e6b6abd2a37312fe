#pragma once

#include "app/data/adapters/db/db_endpoint.h"
#include "app/data/adapters/postgres/postgres_connection.h"
#include "app/data/adapters/postgres/postgres_limits.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

// Opens a connection the way connect and the reconnect after an interrupt both do: logs "PostgreSQL connecting
// user@host:port/database", tries TLS (encryption without a certificate check). When the TLS negotiation itself
// fails (the server has no TLS, the handshake failed), without the endpoint's fallback it fails with StateError
// "PostgreSQL TLS 连接失败。可在设置中开启「允许数据库明文 TLS 回退」后重试。", a line feed and the cause; every other
// failure (the login refused, an unknown database, a refused or timed-out connect) arrives as it is. With the
// fallback a TLS failure is followed by plaintext, whose failure arrives as it is, and on success logs
// the warning "PostgreSQL connected WITHOUT TLS (explicit insecure fallback)". A failed connection is closed
// before its error arrives. An open connection has read its database's function catalogue (pgReadFunctionCatalogue).
QCoro::Task<std::shared_ptr<PostgresConnection>> pgOpenEndpoint(DbEndpoint endpoint, PostgresLimits limits);

}  // namespace virel
