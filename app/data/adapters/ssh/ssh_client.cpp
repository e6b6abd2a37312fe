#include "app/data/adapters/ssh/ssh_client.h"

#include "app/core/async/live_count.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace virel {

SshWakeSignal::SshWakeSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SshWakeSignal::~SshWakeSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void SshWakeSignal::raise() {
    const std::uint64_t one = 1;
    // A full counter (never reached) or a closed descriptor: the waiter wakes anyway or is gone.
    if (fd_ >= 0 && ::write(fd_, &one, sizeof one) < 0) return;
}

bool SshWakeSignal::clear() {
    std::uint64_t value = 0;
    return fd_ >= 0 && ::read(fd_, &value, sizeof value) == sizeof value && value > 0;
}

namespace {

// Connections whose session has not been freed yet.
LiveCount& liveSshConnections() {
    // Never destroyed: a connection may finish its shutdown while the process exits.
    static auto* live = new LiveCount();
    return *live;
}

}  // namespace

SshClient::SshClient(const QString& label)
    : state_(std::make_shared<SshSessionState>()), wake_(std::make_shared<SshWakeSignal>()), worker_(label) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    closed_ = promise->future();
    liveSshConnections().add();
    worker_.setCleanup([state = state_, promise] {
        state->shutdown();
        promise->finish();
        liveSshConnections().remove();
    });
}

bool SshClient::waitUntilAllClosed(std::chrono::milliseconds limit) {
    return liveSshConnections().waitUntilZero(limit);
}

SshClient::~SshClient() { close(); }

void SshClient::close() {
    if (worker_.isClosed()) return;
    wake_->closing = true;
    worker_.close();
    wake_->raise();
}

}  // namespace virel
