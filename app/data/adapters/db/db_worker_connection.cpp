#include "app/data/adapters/db/db_worker_connection.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace virel {

DbCloseSignal::DbCloseSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

DbCloseSignal::~DbCloseSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void DbCloseSignal::raise() {
    if (raised_.exchange(true)) return;
    const std::uint64_t one = 1;
    // Never read back, so the descriptor stays readable; a failed write leaves the flag, which waiters test.
    if (fd_ >= 0 && ::write(fd_, &one, sizeof one) < 0) return;
}

namespace {

struct LiveConnections {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

LiveConnections& liveConnections() {
    // Never destroyed: a connection may finish its shutdown while the process exits.
    static auto* live = new LiveConnections();
    return *live;
}

}  // namespace

DbWorkerConnection::DbWorkerConnection(const QString& label, std::function<void()> shutdown)
    : closeSignal_(std::make_shared<DbCloseSignal>()),
      closedPromise_(std::make_shared<QPromise<void>>()),
      worker_(label) {
    closedPromise_->start();
    closed_ = closedPromise_->future();
    {
        std::lock_guard lock(liveConnections().mutex);
        ++liveConnections().count;
    }
    setShutdown(std::move(shutdown));
}

void DbWorkerConnection::setShutdown(std::function<void()> shutdown) {
    worker_.setCleanup([shutdown = std::move(shutdown), promise = closedPromise_] {
        if (shutdown) shutdown();
        promise->finish();
        LiveConnections& live = liveConnections();
        {
            std::lock_guard lock(live.mutex);
            --live.count;
        }
        live.changed.notify_all();
    });
}

DbWorkerConnection::~DbWorkerConnection() { close(); }

void DbWorkerConnection::close() {
    if (worker_.isClosed()) return;
    // The queue is failed before the running job hears of the close: woken first, it would end and let the
    // worker start the next queued job on a connection that is going away.
    worker_.close();
    closeSignal_->raise();
}

bool DbWorkerConnection::waitUntilAllClosed(std::chrono::milliseconds limit) {
    LiveConnections& live = liveConnections();
    std::unique_lock lock(live.mutex);
    return live.changed.wait_for(lock, limit, [&live] { return live.count == 0; });
}

}  // namespace virel
