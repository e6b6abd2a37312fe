/*
 * Opens a PostgreSQL connection in at most two attempts, each on a PostgresConnection of its own.
 * openOnce makes a single attempt with or without TLS; pgOpenEndpoint decides from the first one's
 * error whether a second may follow. Either way the function catalogue is read before the caller
 * gets the connection, so no statement of the caller's runs ahead of it.
 */
#include "app/data/adapters/postgres/pg_open.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/adapters/postgres/pg_function_catalogue.h"

#include <qcoro/qcorofuture.h>

#include <exception>

namespace virel {
namespace {

QCoro::Task<std::shared_ptr<PostgresConnection>> openOnce(DbEndpoint endpoint, bool tls,
                                                          std::chrono::milliseconds connectTimeout) {
    auto connection = std::make_shared<PostgresConnection>(QStringLiteral("pg ") + endpoint.host);
    QFuture<void> opened = connection->open(endpoint, tls, connectTimeout);
    // The error is held back until close() has been called, then rethrown unchanged, so
    // pgOpenEndpoint can still catch it as a PostgresError.
    std::exception_ptr failure;
    try {
        co_await opened;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        connection->close();
        std::rethrow_exception(failure);
    }
    co_return connection;
}

}  // namespace

QCoro::Task<std::shared_ptr<PostgresConnection>> pgOpenEndpoint(DbEndpoint endpoint, PostgresLimits limits) {
    logInfo(QStringLiteral("PostgreSQL connecting ") + endpoint.username + QLatin1Char('@') + endpoint.host +
            QLatin1Char(':') + QString::number(endpoint.port) + QLatin1Char('/') + endpoint.database);
    // Kept beyond the handler for two reasons: C++ allows no co_await inside a catch block, so the
    // plaintext attempt has to come after it, and the refusal below quotes this error's text.
    std::exception_ptr tlsFailure;
    std::shared_ptr<PostgresConnection> secured;
    try {
        QCoro::Task<std::shared_ptr<PostgresConnection>> secure = openOnce(endpoint, true, limits.connectTimeout);
        secured = co_await std::move(secure);
    } catch (const PostgresError& e) {
        // A wrong password, an unknown database, a refused or timed-out connect: their own text, no advice to
        // weaken the connection, and no plaintext attempt that would send the login again without TLS.
        if (!e.isTlsNegotiationFailure()) throw;
        tlsFailure = std::current_exception();
    }
    // Null here means the TLS negotiation failed; every other error has already left the function.
    if (secured) {
        QCoro::Task<void> read = pgReadFunctionCatalogue(secured, limits);
        co_await std::move(read);
        co_return secured;
    }
    if (!endpoint.allowInsecureFallback) {
        throw StateError(QStringLiteral("PostgreSQL TLS 连接失败。可在设置中开启「允许数据库明文 TLS 回退」后重试。") +
                         QLatin1Char('\n') + errorText(tlsFailure));
    }
    QCoro::Task<std::shared_ptr<PostgresConnection>> plain = openOnce(endpoint, false, limits.connectTimeout);
    std::shared_ptr<PostgresConnection> connection = co_await std::move(plain);
    logWarn(QStringLiteral("PostgreSQL connected WITHOUT TLS (explicit insecure fallback)"));
    QCoro::Task<void> read = pgReadFunctionCatalogue(connection, limits);
    co_await std::move(read);
    co_return connection;
}

}  // namespace virel
