#pragma once

#include "app/core/sql/sql_read_only_verdict.h"
#include "app/data/adapters/db/db_endpoint.h"
#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/postgres/pg_session.h"
#include "app/data/adapters/postgres/pg_statement.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <memory>

namespace virel {

// One PostgreSQL connection as the UI thread holds it: the session on a thread of its own, in order, one
// statement at a time.
class PostgresConnection {
  public:
    explicit PostgresConnection(const QString& label);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    QFuture<void> open(DbEndpoint endpoint, bool tls, std::chrono::milliseconds connectTimeout);
    QFuture<PgStatementResult> execute(PgStatement statement);

    // Connected and usable as far as the client knows, without asking the server.
    bool isOpen() const { return session_->isOpen(); }
    bool usesTls() const { return session_->usesTls(); }
    // Statements queued or running.
    bool isBusy() const { return worker_.activeJobs() > 0; }

    // Closes at once: statements still queued fail with "Connection closed" and never run; a running one is
    // cancelled on the server (a finished client alone would leave it running there) and abandoned; the
    // session is finished on its own thread.
    void close();
    // Finishes once the session has been finished.
    QFuture<void> closed() const { return worker_.closed(); }

    // The database's function names as read-only mode judges calls by (null before they were read, or when
    // reading them failed). UI thread only.
    std::shared_ptr<const SqlVolatileFunctions> functions() const { return functions_; }
    void setFunctions(std::shared_ptr<const SqlVolatileFunctions> functions) { functions_ = std::move(functions); }

  private:
    std::shared_ptr<const SqlVolatileFunctions> functions_;
    std::shared_ptr<PgSession> session_;
    DbWorkerConnection worker_;
};

}  // namespace virel
