#include "app/data/adapters/mysql/mysql_session.h"

#include <QPromise>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>

namespace virel {
namespace {

// Connections whose Connector/C connection has not been freed yet.
struct LiveConnections {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

LiveConnections& liveConnections() {
    // Never destroyed: a connection may finish closing while the process exits.
    static auto* live = new LiveConnections();
    return *live;
}

}  // namespace

void MysqlSessionState::watchSocket() {
    std::lock_guard lock(socketMutex_);
    if (connection && socket_ < 0) socket_ = ::fcntl(connection->socket(), F_DUPFD_CLOEXEC, 0);
}

void MysqlSessionState::shutdownSocket() {
    std::lock_guard lock(socketMutex_);
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

void MysqlSessionState::closeSocketWatch() {
    std::lock_guard lock(socketMutex_);
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

MysqlSession::MysqlSession(const QString& label)
    : state_(std::make_shared<MysqlSessionState>()), inFlight_(std::make_shared<InFlight>()), worker_(label) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    closed_ = promise->future();
    {
        std::lock_guard lock(liveConnections().mutex);
        ++liveConnections().count;
    }
    // Writing to a socket that was shut down raises SIGPIPE, which would end the process; on this thread the
    // write just fails. (OpenSSL writes to the socket without MSG_NOSIGNAL.)
    worker_.submit([] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    });
    worker_.setCleanup([state = state_, promise] {
        state->connection.reset();
        state->closeSocketWatch();
        promise->finish();
        LiveConnections& live = liveConnections();
        {
            std::lock_guard lock(live.mutex);
            --live.count;
        }
        live.changed.notify_all();
    });
}

MysqlSession::~MysqlSession() { close(); }

QFuture<void> MysqlSession::open(const MysqlEndpoint& endpoint, bool tls) {
    return submitCounted([state = state_, endpoint, tls] {
        state->connection = std::make_unique<MysqlConnection>(endpoint, tls);
        state->watchSocket();
    });
}

void MysqlSession::close() {
    if (worker_.isClosed()) return;
    if (busy()) state_->shutdownSocket();
    worker_.close();
}

void MysqlSession::abort() {
    state_->shutdownSocket();
    worker_.close();
}

bool MysqlSession::waitUntilAllClosed(std::chrono::milliseconds limit) {
    LiveConnections& live = liveConnections();
    std::unique_lock lock(live.mutex);
    return live.changed.wait_for(lock, limit, [&live] { return live.count == 0; });
}

}  // namespace virel
