#include "app/data/adapters/postgres/pg_session.h"

#include "app/core/async/worker.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/results/cell_cap.h"
#include "app/data/adapters/postgres/pg_row_cells.h"
#include "app/data/adapters/postgres/pg_values.h"
#include "app/data/adapters/postgres/postgres_error.h"

#include <QElapsedTimer>

#include <poll.h>

#include <cerrno>
#include <exception>
#include <limits>
#include <utility>

namespace virel {
namespace {

using Clock = std::chrono::steady_clock;

// libpq's require mode checks the server's certificate after all when ~/.postgresql/root.crt exists. A root
// file that cannot exist (a path below a device file) keeps "require" at encryption without a check.
constexpr const char* kNoRootCertificate = "/dev/null/no-root-certificate";

// How long a statement past its time-out may take to end after the server was asked to cancel it, before the
// connection is given up.
constexpr std::chrono::seconds kCancelGrace{10};

// SQLSTATE query_canceled: what a cancelled statement ends with.
const QString kQueryCanceled = QStringLiteral("57014");

QString trimmedMessage(const char* message) { return QString::fromUtf8(message ? message : "").trimmed(); }

PostgresError resultError(const PGresult* r) {
    return PostgresError(trimmedMessage(PQresultErrorMessage(r)),
                         QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)));
}

// The rows a command changed. A read reports 0, also though its tag counts the rows it returned.
qint64 affectedRows(const PGresult* r) {
    const QByteArray tag(PQcmdStatus(const_cast<PGresult*>(r)));
    const ExecStatusType status = PQresultStatus(r);
    const bool rowsReturned = status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE;
    if ((rowsReturned && tag.startsWith("SELECT")) || tag.startsWith("FETCH") || tag.startsWith("MOVE")) return 0;
    return QByteArray(PQcmdTuples(const_cast<PGresult*>(r))).toLongLong();
}

struct ResultOwner {
    PGresult* r;
    ~ResultOwner() { PQclear(r); }
};

}  // namespace

struct PgSession::Deadline {
    std::optional<Clock::time_point> at;

    static Deadline after(std::optional<std::chrono::milliseconds> limit) {
        return limit ? Deadline{Clock::now() + *limit} : Deadline{};
    }
    // Milliseconds left for poll(): -1 without a deadline.
    int pollMs() const {
        if (!at) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at - Clock::now()).count();
        return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
    }
    bool passed() const { return at && Clock::now() >= *at; }
};

PgSession::PgSession(std::shared_ptr<DbCloseSignal> closeSignal) : closeSignal_(std::move(closeSignal)) {}

PgSession::~PgSession() { shutdown(); }

std::shared_ptr<PgCancelHandle> PgSession::cancelHandle() const {
    std::lock_guard lock(cancelMutex_);
    return cancel_;
}

void PgSession::shutdown() {
    open_ = false;
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
}

PgSession::Wait PgSession::waitForSocket(short events, const Deadline& deadline) {
    for (;;) {
        if (closeSignal_->isRaised()) throw Worker::closedError();
        pollfd fds[2] = {{PQsocket(conn_), events, 0}, {closeSignal_->fd(), POLLIN, 0}};
        const int n = ::poll(fds, 2, deadline.pollMs());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failConnection();
        if (closeSignal_->isRaised() || (fds[1].revents & POLLIN)) throw Worker::closedError();
        if (n == 0) {
            if (deadline.passed()) return Wait::timedOut;
            continue;
        }
        return Wait::ready;
    }
}

void PgSession::failConnection() {
    const QString message = trimmedMessage(PQerrorMessage(conn_));
    open_ = PQstatus(conn_) == CONNECTION_OK;
    throw PostgresError(message.isEmpty() ? QStringLiteral("connection to the server was lost") : message);
}

void PgSession::open(const DbEndpoint& endpoint, bool tls, std::chrono::milliseconds connectTimeout) {
    const QByteArray host = endpoint.host.toUtf8();
    const QByteArray port = QByteArray::number(endpoint.port);
    const QByteArray user = endpoint.username.toUtf8();
    const QByteArray password = endpoint.password.toUtf8();
    const QByteArray database = endpoint.database.toUtf8();
    const char* keys[] = {"host",    "port",        "dbname",          "user", "password",
                          "sslmode", "sslrootcert", "client_encoding", nullptr};
    const char* values[] = {host.constData(),
                            port.constData(),
                            database.constData(),
                            user.constData(),
                            password.constData(),
                            tls ? "require" : "disable",
                            kNoRootCertificate,
                            "UTF8",
                            nullptr};
    // expand_dbname 0: a database name shaped like a connection string or URI is only a name.
    conn_ = PQconnectStartParams(keys, values, 0);
    if (!conn_) throw PostgresError(QStringLiteral("out of memory"));
    if (PQstatus(conn_) == CONNECTION_BAD) failOpen();

    const Deadline deadline = Deadline::after(connectTimeout);
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    // The stage the last poll started from: a poll that fails during the TLS negotiation is a TLS failure, one
    // in the TCP connect or the login after it is not.
    ConnStatusType stage = PQstatus(conn_);
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED) failOpen(stage == CONNECTION_SSL_STARTUP);
        try {
            if (waitForSocket(status == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline) == Wait::timedOut) {
                shutdown();
                throw PostgresError(QStringLiteral("timeout expired"));
            }
        } catch (...) {
            shutdown();
            throw;
        }
        stage = PQstatus(conn_);
        status = PQconnectPoll(conn_);
    }
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    PQsetnonblocking(conn_, 1);
    {
        std::lock_guard lock(cancelMutex_);
        cancel_ = std::make_shared<PgCancelHandle>(PQgetCancel(conn_));
    }
    tls_ = PQsslInUse(conn_) == 1;
    open_ = true;
}

void PgSession::failOpen(bool tlsNegotiation) {
    const QString message = trimmedMessage(PQerrorMessage(conn_));
    shutdown();
    throw PostgresError(message, {}, tlsNegotiation);
}

void PgSession::requireConnection() const {
    if (!conn_) throw StateError(postgresNotConnectedMessage());
}

void PgSession::flushOutgoing(const Deadline& deadline) {
    for (;;) {
        const int r = PQflush(conn_);
        if (r == 0) return;
        if (r < 0) failConnection();
        if (waitForSocket(POLLIN | POLLOUT, deadline) == Wait::timedOut) {
            // The server stopped reading: nothing of the statement can be trusted to arrive whole.
            shutdown();
            throw PostgresError(QStringLiteral("timeout expired while sending the statement"));
        }
        if (!PQconsumeInput(conn_)) failConnection();
    }
}

void PgSession::drainCopyOut(const Deadline& deadline) {
    for (;;) {
        char* buffer = nullptr;
        const int n = PQgetCopyData(conn_, &buffer, 1);
        if (buffer) PQfreemem(buffer);
        if (n > 0) continue;
        if (n == -1) return;  // done; the command's own result follows
        if (n == -2) failConnection();
        if (waitForSocket(POLLIN, deadline) == Wait::timedOut) {
            shutdown();
            throw PostgresError(QStringLiteral("timeout expired"));
        }
        if (!PQconsumeInput(conn_)) failConnection();
    }
}

PgStatementResult PgSession::execute(const PgStatement& statement) {
    if (closeSignal_->isRaised()) throw Worker::closedError();
    requireConnection();
    if (PQstatus(conn_) != CONNECTION_OK) failConnection();
    if (statement.readOnly) {
        // Inside a transaction the session already holds, BEGIN READ ONLY would only warn, and the rollback
        // afterwards would throw away the user's own work.
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            throw StateError(QStringLiteral("只读模式下不能在未结束的事务中执行，请先结束当前事务"));
        }
        runControl("BEGIN READ ONLY", statement);
    }
    PgStatementResult result;
    std::exception_ptr failure;
    try {
        result = run(statement);
    } catch (...) {
        failure = std::current_exception();
    }
    if (statement.readOnly) {
        try {
            rollBackReadOnly(statement);
            resetSession(statement);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (conn_) open_ = PQstatus(conn_) == CONNECTION_OK;
    if (failure) std::rethrow_exception(failure);
    return result;
}

void PgSession::rollBackReadOnly(const PgStatement& statement) {
    // A closed or lost session ends its transaction on the server anyway.
    if (!conn_ || closeSignal_->isRaised() || PQstatus(conn_) != CONNECTION_OK) return;
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    try {
        runControl("ROLLBACK", statement);
    } catch (const PostgresError& e) {
        // A cancel meant for the statement before it may land on the rollback: once more.
        if (e.sqlState() != kQueryCanceled) throw;
        runControl("ROLLBACK", statement);
    }
}

void PgSession::resetSession(const PgStatement& statement) {
    if (!conn_ || closeSignal_->isRaised() || PQstatus(conn_) != CONNECTION_OK) return;
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) return;
    // What a reading statement may leave behind the rollback: session advisory locks, prepared statements,
    // cursors held open, temporary tables, listened channels and settings. Then the session's own settings
    // again, as the connect made them.
    runControl("DISCARD ALL", statement);
    runControl("SET client_encoding TO 'UTF8'", statement);
}

void PgSession::runControl(const char* sql, const PgStatement& statement) {
    PgStatement control;
    control.sql = sql;
    control.userText = true;
    control.timeout = statement.timeout;
    control.timeoutMessage = statement.timeoutMessage;
    run(control);
}

PgStatementResult PgSession::run(const PgStatement& statement) {
    requireConnection();
    QElapsedTimer clock;
    clock.start();

    int sent = 0;
    if (statement.userText) {
        sent = PQsendQuery(conn_, statement.sql.constData());
    } else {
        std::vector<const char*> values;
        values.reserve(statement.params.size());
        for (const auto& p : statement.params) values.push_back(p ? p->constData() : nullptr);
        sent = PQsendQueryParams(conn_, statement.sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0);
    }
    if (!sent) failConnection();
    // Under a row cap, one row at a time: rows past the cap are dropped as they come instead of piling up in
    // one result, and each is converted while the next is on its way. Statements without a cap bound their own
    // rows (a catalogue listing) and are read whole, which costs libpq one result instead of one per row.
    if (statement.maxRows) PQsetSingleRowMode(conn_);

    Deadline deadline = Deadline::after(statement.timeout);
    flushOutgoing(deadline);

    PgStatementResult out;
    std::optional<PgRowCells> reader;
    bool inResultSet = false;
    bool timedOut = false;
    std::optional<PostgresError> error;
    const int maxRows = statement.maxRows.value_or(std::numeric_limits<int>::max());

    const auto startResultSet = [&](const PGresult* r) {
        out.columns.clear();
        out.rows.clear();
        std::vector<Oid> types;
        for (int c = 0; c < PQnfields(r); ++c) {
            out.columns.append(QString::fromUtf8(PQfname(r, c)));
            types.push_back(PQftype(r, c));
        }
        reader.emplace(std::move(types), statement.capCells);
        inResultSet = true;
    };
    const auto keepRows = [&](const PGresult* r) {
        if (PQntuples(r) > 1) out.rows.reserve(std::min(PQntuples(r), maxRows));
        for (int i = 0; i < PQntuples(r); ++i) {
            if (out.rows.size() >= maxRows) return;
            if (statement.stopRows && statement.stopRows->load()) return;
            out.rows.append(reader->read(r, i));
        }
    };

    for (;;) {
        // What arrived while the last result was converted is read before waiting on the socket: the rows mostly
        // come faster than they are converted, and the wait would return at once.
        bool readFirst = true;
        while (PQisBusy(conn_)) {
            if (std::exchange(readFirst, false)) {
                if (closeSignal_->isRaised()) throw Worker::closedError();
                if (!PQconsumeInput(conn_)) failConnection();
                continue;
            }
            if (waitForSocket(POLLIN, deadline) == Wait::timedOut) {
                if (timedOut) {
                    // The server did not end the statement when asked to: give the connection up.
                    shutdown();
                    throw VirelException(statement.timeoutMessage, QStringLiteral("timeout"));
                }
                timedOut = true;
                if (const auto cancel = cancelHandle()) cancel->cancel();
                deadline = Deadline::after(std::chrono::duration_cast<std::chrono::milliseconds>(kCancelGrace));
                continue;
            }
            if (!PQconsumeInput(conn_)) failConnection();
        }
        PGresult* r = PQgetResult(conn_);
        if (!r) break;
        const ResultOwner owner{r};
        switch (PQresultStatus(r)) {
            case PGRES_SINGLE_TUPLE:
                if (!inResultSet) startResultSet(r);
                keepRows(r);
                break;
            case PGRES_TUPLES_OK:
                // The end of a result set; without single-row mode it carries all of the set's rows.
                if (!inResultSet) startResultSet(r);
                keepRows(r);
                out.affectedRows = affectedRows(r);
                inResultSet = false;
                break;
            case PGRES_COMMAND_OK:
            case PGRES_EMPTY_QUERY:
                out.columns.clear();
                out.rows.clear();
                reader.reset();
                out.affectedRows = affectedRows(r);
                inResultSet = false;
                break;
            case PGRES_COPY_OUT:
                drainCopyOut(deadline);
                break;
            case PGRES_COPY_IN:
                // There is no data to send: the server ends the COPY with this message as its error.
                PQputCopyEnd(conn_, "COPY FROM STDIN is not supported here");
                flushOutgoing(deadline);
                break;
            case PGRES_COPY_BOTH:
                shutdown();
                throw PostgresError(QStringLiteral("replication protocol is not supported"));
            default:
                // An error ends the text: the statements after it do not run. The first error is the one told.
                if (!error) error = resultError(r);
                inResultSet = false;
                break;
        }
    }
    out.elapsedMs = clock.elapsed();
    if (error) {
        if (timedOut && error->sqlState() == kQueryCanceled) {
            throw VirelException(statement.timeoutMessage, QStringLiteral("timeout"));
        }
        throw *error;
    }
    return out;
}

}  // namespace virel
