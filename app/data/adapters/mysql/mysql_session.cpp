#include "app/data/adapters/mysql/mysql_session.h"

#include <errmsg.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace virel {
namespace {

// The server ended the session (KILL CONNECTION, a shutdown), or dropped it for being idle (MySQL 8).
constexpr unsigned kConnectionKilled = 1927;
constexpr unsigned kIdleDisconnect = 4031;

}  // namespace

void MysqlSessionState::watchSocket() {
    std::lock_guard lock(socketMutex_);
    if (connection && socket_ < 0) socket_ = ::fcntl(connection->socket(), F_DUPFD_CLOEXEC, 0);
}

void MysqlSessionState::shutdownSocket() {
    std::lock_guard lock(socketMutex_);
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

void MysqlSessionState::release() {
    connection.reset();
    std::lock_guard lock(socketMutex_);
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

MysqlSession::MysqlSession(const QString& label)
    : state_(std::make_shared<MysqlSessionState>()), thread_(label, [state = state_] { state->release(); }) {
    // A write to a socket that was shut down raises SIGPIPE, which would end the process; with the signal blocked
    // on this thread the write just fails. (OpenSSL writes to the socket without MSG_NOSIGNAL.)
    thread_.run([] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    });
}

MysqlSession::~MysqlSession() { close(); }

QFuture<void> MysqlSession::open(const DbEndpoint& endpoint, bool tls, std::chrono::milliseconds loginLimit) {
    return thread_.run([state = state_, endpoint, tls, loginLimit] {
        state->connection = std::make_unique<MysqlConnection>(endpoint, tls, loginLimit);
        state->watchSocket();
    });
}

void MysqlSession::close() {
    if (thread_.isClosed()) return;
    const bool busy = isBusy();
    // The queue is failed first: with the socket shut down first, the running job would end at once and let the
    // thread start the next queued job on a connection that is going away.
    thread_.close();
    if (busy) state_->shutdownSocket();
}

void MysqlSession::abort() {
    thread_.close();
    state_->shutdownSocket();
}

bool MysqlSession::isConnectionLoss(const MysqlError& e) {
    switch (e.number()) {
        case kConnectionKilled:
        case kIdleDisconnect:
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_SERVER_LOST_EXTENDED:
            return true;
        default:
            return false;
    }
}

}  // namespace virel
