#pragma once

#include "app/data/adapters/db/db_endpoint.h"
#include "app/data/adapters/mysql/mysql_error.h"

#include <QByteArray>

#include <chrono>

#include <mysql.h>

namespace virel {

// One Connector/C connection. Blocking: it lives on its connection's worker thread and is used only there.
//
// Options are set explicitly because their defaults differ between Connector/C releases: TCP even for the host
// "localhost" (which would otherwise mean a local socket and ignore the port); the character set utf8mb4, which
// the SQL guard's reading of a text depends on; TLS without a check of the server's certificate, or off, and with
// TLS on a session that is not encrypted after all is refused; no automatic reconnect (it would silently drop the
// session's state, a read-only transaction included); and no LOAD DATA LOCAL, with which a server could ask for
// any file of this machine.
class MysqlConnection {
  public:
    // The whole connect, the TLS handshake and the login after the server's greeting included.
    static constexpr std::chrono::milliseconds defaultLoginLimit{25000};

    // Connects within loginLimit; fails with MysqlError (a connect past its limit: CR_SERVER_LOST, "连接超时").
    MysqlConnection(const DbEndpoint& endpoint, bool tls, std::chrono::milliseconds loginLimit = defaultLoginLimit);
    ~MysqlConnection();
    MysqlConnection(const MysqlConnection&) = delete;
    MysqlConnection& operator=(const MysqlConnection&) = delete;

    MYSQL* handle() const { return mysql_; }
    bool usesTls() const;
    // The connection's socket descriptor, for a shutdown from another thread.
    int socket() const;
    // False once Connector/C has dropped the connection after a read or write failed.
    bool isOpen() const;
    bool inTransaction() const;

    // Runs a statement of the adapter's own that has no parameters, dropping whatever it returns.
    void run(const QByteArray& sql);

    // Whether a text may hold several statements (on from the connect).
    void setMultiStatements(bool on);
    // Resets the session on the server (mysql_reset_connection: locks, user locks, temporary tables, session
    // variables, the transaction's characteristics), then gives it the connect's own settings again: the
    // character set utf8mb4, no LOAD DATA LOCAL, several statements to a text.
    void resetSession();

    // Stops the statement this connection runs now, through a second connection to the same server
    // ("KILL QUERY"); this connection stays open and reports the statement as interrupted.
    void killRunningStatement() const;

    MysqlError error() const;

  private:
    DbEndpoint endpoint_;
    bool tls_;
    std::chrono::milliseconds loginLimit_;
    MYSQL* mysql_ = nullptr;
};

MysqlError mysqlError(MYSQL* mysql);

}  // namespace virel
