#pragma once

#include "app/data/adapters/db/db_endpoint.h"
#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/postgres/pg_cancel_handle.h"
#include "app/data/adapters/postgres/pg_statement.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace virel {

// The libpq connection of one PostgreSQL session. Lives on the connection's thread and is only touched there,
// except for the atomic flags and the cancel handle. Every wait on the server also watches the connection's
// close signal, so closing never waits for a server that stopped answering.
class PgSession {
  public:
    explicit PgSession(std::shared_ptr<DbCloseSignal> closeSignal);
    ~PgSession();
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    // Connects with libpq's keyword arrays (never a connection string, so no value can carry an option of its
    // own), UTF-8 as the client encoding, and either TLS without a certificate check or no TLS. Fails with
    // PostgresError and libpq's message, or after connectTimeout.
    void open(const DbEndpoint& endpoint, bool tls, std::chrono::milliseconds connectTimeout);

    PgStatementResult execute(const PgStatement& statement);

    // Whether the session is connected and usable (for the light health check).
    bool isOpen() const { return open_.load(); }
    bool usesTls() const { return tls_.load(); }
    // Null before the session is open. Any thread.
    std::shared_ptr<PgCancelHandle> cancelHandle() const;

    // Finishes the connection; the session's last job.
    void shutdown();

  private:
    struct Deadline;
    enum class Wait { ready, timedOut };

    void requireConnection() const;
    Wait waitForSocket(short events, const Deadline& deadline);
    void flushOutgoing(const Deadline& deadline);
    PgStatementResult run(const PgStatement& statement);
    void runControl(const char* sql, const PgStatement& statement);
    void rollBackReadOnly(const PgStatement& statement);
    void resetSession(const PgStatement& statement);
    void drainCopyOut(const Deadline& deadline);
    [[noreturn]] void failConnection();
    // tlsNegotiation: the connect failed while negotiating TLS (PostgresError::isTlsNegotiationFailure).
    [[noreturn]] void failOpen(bool tlsNegotiation = false);

    PGconn* conn_ = nullptr;
    std::shared_ptr<DbCloseSignal> closeSignal_;
    mutable std::mutex cancelMutex_;
    std::shared_ptr<PgCancelHandle> cancel_;
    std::atomic<bool> open_{false};
    std::atomic<bool> tls_{false};
};

}  // namespace virel
