/*
 * Turns a stored database asset into a connected adapter in three steps. The asset type is mapped
 * to a session kind, the kind picks the defaults while the endpoint is filled, and the connector
 * reads the kind again to choose the adapter class. The endpoint is a plain value, so calls share
 * no state. SSH and SFTP kinds pass through the endpoint step but end in an exception at the
 * connector.
 */
#include "app/application/connect/database_endpoint.h"

#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/mysql/mysql_adapter.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "app/data/adapters/redis/redis_adapter.h"

#include <memory>

namespace virel {
namespace {

QString orDefault(const std::optional<QString>& value, const QString& fallback) {
    return value && !value->isEmpty() ? *value : fallback;
}

}  // namespace

std::optional<SessionKind> databaseSessionKind(AssetType type) {
    switch (type) {
        case AssetType::mysql:
            return SessionKind::mysql;
        case AssetType::postgres:
            return SessionKind::postgres;
        case AssetType::redis:
            return SessionKind::redis;
        case AssetType::host:
        case AssetType::note:
        case AssetType::baota:
            return std::nullopt;
    }
    // The switch has no default label, so a compiler that checks enum switches can point out a new
    // asset type. This return covers a value outside the enumerators.
    return std::nullopt;
}

DatabaseEndpoint databaseEndpointFor(const Asset& asset, SessionKind kind, QString password, bool allowInsecureTls) {
    DatabaseEndpoint e;
    e.kind = kind;
    e.host = orDefault(asset.host, QStringLiteral("127.0.0.1"));
    e.username = asset.username.value_or(QString());
    e.allowInsecureTls = allowInsecureTls;
    const bool hasDatabase = asset.databaseName && !asset.databaseName->isEmpty();
    switch (kind) {
        case SessionKind::mysql:
            // The default replaces a missing port, not a zero one: a stored 3307 stays 3307 and a
            // stored 0 stays 0.
            e.port = asset.port.value_or(3306);
            if (hasDatabase) e.database = asset.databaseName;
            e.password = std::move(password);
            break;
        case SessionKind::postgres:
            e.port = asset.port.value_or(5432);
            e.database = orDefault(asset.databaseName, QStringLiteral("postgres"));
            e.password = std::move(password);
            break;
        case SessionKind::redis:
            e.port = asset.port.value_or(6379);
            // An optional holding empty text still has a value, so an empty password must not be
            // assigned here if it is to mean no AUTH.
            if (!password.isEmpty()) e.password = std::move(password);
            break;
        case SessionKind::ssh:
        case SessionKind::sftp:
            break;
    }
    return e;
}

// The endpoint is taken by value so that the coroutine owns it across the await. If connecting
// throws, the exception leaves before a handle is made, and the local reference to the adapter
// goes with it.
QCoro::Task<SessionHandle> connectDatabase(DatabaseEndpoint endpoint) {
    switch (endpoint.kind) {
        case SessionKind::mysql: {
            auto adapter = std::make_shared<MysqlAdapter>();
            QCoro::Task<void> connecting =
                adapter->connect(endpoint.allowInsecureTls, endpoint.database.value_or(QString()), endpoint.host,
                                 endpoint.password.value_or(QString()), endpoint.port, endpoint.username);
            co_await std::move(connecting);
            co_return SessionHandle(adapter);
        }
        case SessionKind::postgres: {
            auto adapter = std::make_shared<PostgresAdapter>();
            QCoro::Task<void> connecting =
                adapter->connect(endpoint.allowInsecureTls, endpoint.database.value_or(QString()), endpoint.host,
                                 endpoint.password.value_or(QString()), endpoint.port, endpoint.username);
            co_await std::move(connecting);
            co_return SessionHandle(adapter);
        }
        case SessionKind::redis: {
            auto adapter = std::make_shared<RedisAdapter>();
            // The optional password is passed on unchanged, so none stays distinct from empty
            // text, which the other two kinds merge with value_or.
            QCoro::Task<void> connecting = adapter->connect(endpoint.host, endpoint.password, endpoint.port);
            co_await std::move(connecting);
            co_return SessionHandle(adapter);
        }
        case SessionKind::ssh:
        case SessionKind::sftp:
            break;
    }
    throw VirelException(QStringLiteral("资产类型不是数据库"), QStringLiteral("not_db"));
}

}  // namespace virel
