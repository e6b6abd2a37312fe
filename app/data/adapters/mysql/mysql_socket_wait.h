#pragma once

#include <chrono>
#include <optional>

#include <mysql.h>

namespace virel {

// Connector/C's wait for its socket, installed as MARIADB_OPT_IO_WAIT: the library's own poll, and while a
// MysqlLoginDeadline lives on the calling thread, never past that deadline. Without it the library bounds the
// TCP connect and the server's greeting only; the TLS handshake and the login that follow would wait as long as
// a server that sent its greeting cares to stall. Statements stay unbounded here: their limits are the
// adapter's races and a shutdown of the socket.
int mysqlSocketWait(my_socket socket, my_bool forReading, int timeoutMs);

// The deadline of the connect on this thread while it lives. UI code never makes one: the connect runs on the
// connection's thread.
class MysqlLoginDeadline {
  public:
    explicit MysqlLoginDeadline(std::chrono::milliseconds limit);
    ~MysqlLoginDeadline();
    MysqlLoginDeadline(const MysqlLoginDeadline&) = delete;
    MysqlLoginDeadline& operator=(const MysqlLoginDeadline&) = delete;

    // Whether a wait ended because the deadline passed.
    bool expired() const { return expired_; }

  private:
    friend int mysqlSocketWait(my_socket, my_bool, int);

    std::chrono::steady_clock::time_point at_;
    bool expired_ = false;
    MysqlLoginDeadline* previous_;
};

}  // namespace virel
