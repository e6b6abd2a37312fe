#include "app/data/adapters/mysql/mysql_connection.h"

#include "app/data/adapters/mysql/mysql_socket_wait.h"

#include <errmsg.h>

#include <algorithm>
#include <mutex>

namespace virel {
namespace {

MYSQL* openMysql(const DbEndpoint& e, bool tls, std::chrono::milliseconds loginLimit) {
    static std::once_flag libraryStarted;
    // mysql_init would start the library itself, but not safely from several threads at once.
    std::call_once(libraryStarted, [] { mysql_library_init(0, nullptr, nullptr); });

    MYSQL* m = mysql_init(nullptr);
    if (!m) throw MysqlError(CR_OUT_OF_MEMORY, QStringLiteral("HY000"), QStringLiteral("MySQL client out of memory"));
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    // Whole seconds for the library, which bounds the TCP connect and the greeting with it; the login deadline
    // below holds to the millisecond.
    const unsigned timeout =
        unsigned(std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(loginLimit).count()));
    const my_bool on = 1, off = 0;
    const unsigned noLocalFiles = 0;
    mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(m, MARIADB_OPT_IO_WAIT, reinterpret_cast<const void*>(&mysqlSocketWait));
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    mysql_optionsv(m, MYSQL_OPT_RECONNECT, &off);
    mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, tls ? &on : &off);
    mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &off);

    // CLIENT_FOUND_ROWS: an UPDATE reports the rows it matched, as PostgreSQL does, so that a row edit that
    // writes the values the row already holds is told apart from one whose row is gone.
    const QByteArray host = e.host.toUtf8(), user = e.username.toUtf8(), password = e.password.toUtf8(),
                     database = e.database.toUtf8();
    MysqlLoginDeadline deadline(loginLimit);
    if (!mysql_real_connect(m, host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(), unsigned(e.port), nullptr,
                            CLIENT_MULTI_STATEMENTS | CLIENT_FOUND_ROWS)) {
        const MysqlError failure = deadline.expired()
                                       ? MysqlError(CR_SERVER_LOST, QStringLiteral("HY000"), QStringLiteral("连接超时"))
                                       : mysqlError(m);
        mysql_close(m);
        throw failure;
    }
    // With the certificate unchecked, Connector/C 3.3 takes "enforce" as "use when offered": a server without TLS
    // gets a plaintext session. Such a session is never used.
    if (tls && !mysql_get_ssl_cipher(m)) {
        mysql_close(m);
        throw MysqlError(CR_SSL_CONNECTION_ERROR, QStringLiteral("HY000"),
                         QStringLiteral("TLS/SSL error: SSL is required, but the server does not support it"));
    }
    return m;
}

}  // namespace

MysqlError mysqlError(MYSQL* mysql) {
    return MysqlError(mysql_errno(mysql), QString::fromUtf8(mysql_sqlstate(mysql)),
                      QString::fromUtf8(mysql_error(mysql)));
}

MysqlConnection::MysqlConnection(const DbEndpoint& endpoint, bool tls, std::chrono::milliseconds loginLimit)
    : endpoint_(endpoint), tls_(tls), loginLimit_(loginLimit), mysql_(openMysql(endpoint, tls, loginLimit)) {}

MysqlConnection::~MysqlConnection() { mysql_close(mysql_); }

bool MysqlConnection::usesTls() const { return mysql_get_ssl_cipher(mysql_) != nullptr; }

int MysqlConnection::socket() const { return int(mysql_get_socket(mysql_)); }

bool MysqlConnection::isOpen() const { return int(mysql_get_socket(mysql_)) >= 0; }

bool MysqlConnection::inTransaction() const {
    unsigned status = 0;
    mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

MysqlError MysqlConnection::error() const { return mysqlError(mysql_); }

void MysqlConnection::setMultiStatements(bool on) {
    if (mysql_set_server_option(mysql_, on ? MYSQL_OPTION_MULTI_STATEMENTS_ON : MYSQL_OPTION_MULTI_STATEMENTS_OFF) !=
        0) {
        throw error();
    }
}

void MysqlConnection::resetSession() {
    if (mysql_reset_connection(mysql_) != 0) throw error();
    const unsigned noLocalFiles = 0;
    mysql_optionsv(mysql_, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    if (mysql_set_character_set(mysql_, "utf8mb4") != 0) throw error();
    setMultiStatements(true);
}

void MysqlConnection::run(const QByteArray& sql) {
    if (mysql_real_query(mysql_, sql.constData(), sql.size()) != 0) throw error();
    for (;;) {
        if (MYSQL_RES* r = mysql_use_result(mysql_)) mysql_free_result(r);
        const int next = mysql_next_result(mysql_);
        if (next < 0) return;
        if (next > 0) throw error();
    }
}

void MysqlConnection::killRunningStatement() const {
    MYSQL* side = openMysql(endpoint_, tls_, loginLimit_);
    const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(mysql_thread_id(mysql_)));
    const bool failed = mysql_real_query(side, kill.constData(), kill.size()) != 0;
    const MysqlError failure = failed ? mysqlError(side) : MysqlError(0, {}, {});
    mysql_close(side);
    if (failed) throw failure;
}

}  // namespace virel
