/*
 * Runs a PostgreSQL session on a worker thread and returns futures for its jobs. Jobs capture the
 * session by shared pointer, never the connection object, so they do not depend on its lifetime.
 */
#include "app/data/adapters/postgres/postgres_connection.h"

#include "app/core/async/cpu_pool.h"

namespace virel {
namespace {

std::shared_ptr<PgSession> newSession(const std::shared_ptr<DbCloseSignal>& closeSignal) {
    return std::make_shared<PgSession>(closeSignal);
}

}  // namespace

PostgresConnection::PostgresConnection(const QString& label) : worker_(label, {}) {
    // Assigned in the body because session_ is declared before worker_: in the initialiser list it
    // would ask a worker not yet constructed for its close signal.
    session_ = newSession(worker_.closeSignal());
    worker_.setShutdown([session = session_] { session->shutdown(); });
}

PostgresConnection::~PostgresConnection() { close(); }

QFuture<void> PostgresConnection::open(DbEndpoint endpoint, bool tls, std::chrono::milliseconds connectTimeout) {
    return worker_.run([session = session_, endpoint = std::move(endpoint), tls, connectTimeout] {
        session->open(endpoint, tls, connectTimeout);
    });
}

QFuture<PgStatementResult> PostgresConnection::execute(PgStatement statement) {
    return worker_.run([session = session_, statement = std::move(statement)] { return session->execute(statement); });
}

void PostgresConnection::close() {
    if (worker_.isClosed()) return;
    if (isBusy()) {
        if (std::shared_ptr<PgCancelHandle> cancel = session_->cancelHandle()) {
            // The cancel runs on the pool so that close() need not wait for it; the captured
            // handle stays alive even if this object is destroyed first.
            runOnPool([cancel] { return cancel->cancel(); });
        }
    }
    worker_.close();
}

}  // namespace virel
