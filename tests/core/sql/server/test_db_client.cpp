/*
 * Gives the tests two interchangeable clients behind one interface, one on libpq and one on the
 * MariaDB C API, with the dialect choosing between them in connect. A client opens its session in
 * its constructor and closes it in its destructor, so an object that exists has connected once.
 * exec sends raw text and throws the rows away, while query sends one statement with text
 * parameters and copies the cells into Qt strings. Server errors become std::runtime_error, with
 * the message copied before the handle that owns it is released.
 */
#include "tests/core/sql/server/test_db_client.h"

#include "tests/support/require_env.h"

#include <QByteArray>
#include <QList>

#include <libpq-fe.h>
#include <mysql.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace virel::test {

namespace {

class PgClient final : public TestDbClient {
  public:
    explicit PgClient(const QString& database) {
        const QByteArray host = requireEnv("VIREL_TEST_PG_HOST").toUtf8();
        const QByteArray port = requireEnv("VIREL_TEST_PG_PORT").toUtf8();
        const QByteArray user = requireEnv("VIREL_TEST_PG_USER").toUtf8();
        const QByteArray password = requireEnv("VIREL_TEST_PG_PASSWORD").toUtf8();
        const QByteArray db = (database.isEmpty() ? requireEnv("VIREL_TEST_PG_DB") : database).toUtf8();
        const QByteArray cert = requireEnv("VIREL_TEST_PG_CERT").toUtf8();
        // The two arrays are matched by position and both end in nullptr: a key added to one needs
        // its value at the same place in the other.
        const char* keys[] = {"host", "port", "user", "password", "dbname", "sslmode", "sslrootcert", "connect_timeout",
                              nullptr};
        const char* values[] = {host.constData(), port.constData(), user.constData(), password.constData(),
                                db.constData(),   "verify-full",    cert.constData(), "10",
                                nullptr};
        // The final 0 makes libpq take dbname literally, even if it looks like a connection
        // string.
        conn_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string message = PQerrorMessage(conn_);
            // A constructor that throws gets no destructor call, so the handle is finished here,
            // after its message is copied.
            PQfinish(conn_);
            throw std::runtime_error(message);
        }
        // libpq prints notices to stderr by default; the empty processor drops them.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~PgClient() override { PQfinish(conn_); }

    void exec(const QString& sql) override {
        // PQexec stops at the first failing statement and returns the last result, so one check
        // covers the whole text. A text with no statement gives PGRES_EMPTY_QUERY, which check
        // turns into an exception.
        PGresult* r = PQexec(conn_, sql.toUtf8().constData());
        check(r);
        PQclear(r);
    }

    QList<QStringList> query(const QString& sql, const QVariantList& params) override {
        // Owns the bytes that the pointers in values refer to, so it must outlive PQexecParams. A
        // null QVariant arrives as an empty string, not as SQL NULL.
        std::vector<QByteArray> texts;
        std::vector<const char*> values;
        for (const QVariant& p : params) texts.push_back(p.toString().toUtf8());
        for (const QByteArray& t : texts) values.push_back(t.constData());
        PGresult* r = PQexecParams(conn_, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0);
        check(r);
        QList<QStringList> rows;
        for (int i = 0; i < PQntuples(r); ++i) {
            QStringList row;
            for (int c = 0; c < PQnfields(r); ++c) {
                // PQgetvalue gives an empty string for NULL too; only PQgetisnull tells them
                // apart.
                row.append(PQgetisnull(r, i, c) ? QString() : QString::fromUtf8(PQgetvalue(r, i, c)));
            }
            rows.append(row);
        }
        PQclear(r);
        return rows;
    }

    bool usesTls() override { return PQsslInUse(conn_) == 1; }

  private:
    // Takes over a failed result: it clears it before throwing, so callers clear only what passed.
    void check(PGresult* r) {
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return;
        const std::string message = PQresultErrorMessage(r);
        PQclear(r);
        throw std::runtime_error(message);
    }

    PGconn* conn_ = nullptr;
};

class MysqlClient final : public TestDbClient {
  public:
    explicit MysqlClient(const QString& database) {
        const QByteArray host = requireEnv("VIREL_TEST_MYSQL_HOST").toUtf8();
        const QByteArray port = requireEnv("VIREL_TEST_MYSQL_PORT").toUtf8();
        const QByteArray user = requireEnv("VIREL_TEST_MYSQL_USER").toUtf8();
        const QByteArray password = requireEnv("VIREL_TEST_MYSQL_PASSWORD").toUtf8();
        const QByteArray db = (database.isEmpty() ? requireEnv("VIREL_TEST_MYSQL_DB") : database).toUtf8();
        conn_ = mysql_init(nullptr);
        const my_bool on = 1, off = 0;
        // The options act during mysql_real_connect, so they are set before it.
        mysql_optionsv(conn_, MYSQL_OPT_SSL_ENFORCE, &on);
        mysql_optionsv(conn_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &off);
        mysql_optionsv(conn_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        // Without CLIENT_MULTI_STATEMENTS the server would reject the several-statement texts that
        // exec accepts.
        if (!mysql_real_connect(conn_, host.constData(), user.constData(), password.constData(), db.constData(),
                                port.toUInt(), nullptr, CLIENT_MULTI_STATEMENTS)) {
            const std::string message = mysql_error(conn_);
            mysql_close(conn_);
            throw std::runtime_error(message);
        }
    }
    ~MysqlClient() override { mysql_close(conn_); }

    void exec(const QString& sql) override {
        const QByteArray text = sql.toUtf8();
        if (mysql_real_query(conn_, text.constData(), text.size()) != 0) fail();
        // mysql_real_query reports only the first statement's error. For "SELECT 1; bad" it
        // returns 0, the row set is stored and freed, and mysql_next_result then returns a
        // positive value, which throws; -1 means no results are left. Stopping early would leave
        // the connection out of sync for the next command.
        for (;;) {
            if (MYSQL_RES* r = mysql_store_result(conn_)) mysql_free_result(r);
            const int next = mysql_next_result(conn_);
            if (next < 0) return;
            if (next > 0) fail();
        }
    }

    QList<QStringList> query(const QString& sql, const QVariantList& params) override {
        MYSQL_STMT* stmt = mysql_stmt_init(conn_);
        // Closes the statement on each way out, including the throws from failStmt, whose
        // exception already holds a copy of the message.
        struct Closer {
            MYSQL_STMT* s;
            ~Closer() { mysql_stmt_close(s); }
        } closer{stmt};
        const QByteArray text = sql.toUtf8();
        if (mysql_stmt_prepare(stmt, text.constData(), text.size()) != 0) failStmt(stmt);

        std::vector<QByteArray> values;
        for (const QVariant& p : params) values.push_back(p.toString().toUtf8());
        std::vector<MYSQL_BIND> in(values.size());
        // Sized up front because each bind keeps a pointer to its element until execution.
        std::vector<unsigned long> inLengths(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            in[i] = MYSQL_BIND{};
            in[i].buffer_type = MYSQL_TYPE_STRING;
            in[i].buffer = values[i].data();
            inLengths[i] = values[i].size();
            in[i].length = &inLengths[i];
        }
        if (!in.empty() && mysql_stmt_bind_param(stmt, in.data()) != 0) failStmt(stmt);
        if (mysql_stmt_execute(stmt) != 0) failStmt(stmt);

        QList<QStringList> rows;
        const unsigned columns = mysql_stmt_field_count(stmt);
        // A statement without a result set, such as a DELETE, ends here with no rows.
        if (columns == 0) return rows;
        constexpr unsigned long cellSize = 4096;
        std::vector<std::vector<char>> buffers(columns, std::vector<char>(cellSize));
        std::vector<unsigned long> lengths(columns);
        std::vector<my_bool> nulls(columns);
        std::vector<MYSQL_BIND> out(columns);
        for (unsigned c = 0; c < columns; ++c) {
            out[c] = MYSQL_BIND{};
            out[c].buffer_type = MYSQL_TYPE_STRING;
            out[c].buffer = buffers[c].data();
            out[c].buffer_length = cellSize;
            out[c].length = &lengths[c];
            out[c].is_null = &nulls[c];
        }
        if (mysql_stmt_bind_result(stmt, out.data()) != 0 || mysql_stmt_store_result(stmt) != 0) failStmt(stmt);
        // Each fetch overwrites the same buffers, so cells are copied out before the next one. A
        // cell of 5000 bytes exceeds cellSize: the fetch returns MYSQL_DATA_TRUNCATED, which is
        // nonzero, and the query throws instead of returning a cut value.
        for (;;) {
            const int f = mysql_stmt_fetch(stmt);
            if (f == MYSQL_NO_DATA) break;
            if (f != 0) failStmt(stmt);
            QStringList row;
            for (unsigned c = 0; c < columns; ++c) {
                row.append(nulls[c] ? QString() : QString::fromUtf8(buffers[c].data(), qsizetype(lengths[c])));
            }
            rows.append(row);
        }
        return rows;
    }

    bool usesTls() override {
        const QList<QStringList> r = query(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"), {});
        // The row is the variable's name and its value; an empty cipher means the session is not
        // encrypted.
        return r.size() == 1 && !r[0].value(1).isEmpty();
    }

  private:
    [[noreturn]] void fail() { throw std::runtime_error(mysql_error(conn_)); }
    [[noreturn]] void failStmt(MYSQL_STMT* s) { throw std::runtime_error(mysql_stmt_error(s)); }

    MYSQL* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<TestDbClient> TestDbClient::connect(SqlDialect dialect, const QString& database) {
    if (dialect == SqlDialect::postgres) return std::make_unique<PgClient>(database);
    return std::make_unique<MysqlClient>(database);
}

}  // namespace virel::test
