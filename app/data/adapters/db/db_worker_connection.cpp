#include "app/data/adapters/db/db_worker_connection.h"

#include "app/core/async/live_count.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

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

LiveCount& liveDbConnections() {
    // Never destroyed: a connection may finish its shutdown while the process exits.
    static auto* live = new LiveCount();
    return *live;
}

}  // namespace

DbWorkerConnection::DbWorkerConnection(const QString& label, std::function<void()> shutdown)
    : closeSignal_(std::make_shared<DbCloseSignal>()),
      closedPromise_(std::make_shared<QPromise<void>>()),
      worker_(label) {
    closedPromise_->start();
    closed_ = closedPromise_->future();
    liveDbConnections().add();
    setShutdown(std::move(shutdown));
}

void DbWorkerConnection::setShutdown(std::function<void()> shutdown) {
    worker_.setCleanup([shutdown = std::move(shutdown), promise = closedPromise_] {
        if (shutdown) shutdown();
        promise->finish();
        liveDbConnections().remove();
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
    return liveDbConnections().waitUntilZero(limit);
}

}  // namespace virel
