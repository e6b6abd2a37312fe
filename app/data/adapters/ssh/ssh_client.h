#pragma once

#include "app/core/async/worker.h"
#include "app/data/adapters/ssh/ssh_session_state.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <type_traits>

namespace virel {

// Wakes a job that waits on the connection's socket (the shell's output pump) whenever another job is queued
// or the connection closes, so that waiting for output never delays the jobs behind it.
class SshWakeSignal {
  public:
    SshWakeSignal();
    ~SshWakeSignal();
    SshWakeSignal(const SshWakeSignal&) = delete;
    SshWakeSignal& operator=(const SshWakeSignal&) = delete;

    void raise();
    // Clears the signal; returns whether it was raised.
    bool clear();
    int fd() const { return fd_; }

    std::atomic<bool> closing{false};
    // Jobs queued and not yet started: a job that waits on the socket gives way while this is above zero.
    std::atomic<int> pending{0};
    // How long a job waits on the socket without any wake before it looks again, a safety net only. Tests set
    // -1 (no limit), so that a wake the code misses shows as a hang instead of a delay.
    std::atomic<int> safetyNetMilliseconds{1000};

  private:
    int fd_ = -1;
};

// One SSH connection: a worker thread that owns the libssh session. Every call on the session (handshake,
// authentication, shell I/O, SFTP) runs as a job on that thread, in order; the UI thread awaits the futures.
// The connection closes when close() is called or the last owner lets go of it; the session is then freed on
// its own thread once the running job ends.
class SshClient {
  public:
    explicit SshClient(const QString& label);
    ~SshClient();
    SshClient(const SshClient&) = delete;
    SshClient& operator=(const SshClient&) = delete;

    // Runs job(SshSessionState&) on the connection's thread. After close() the future fails with
    // Worker::closedError().
    template <typename F>
    auto run(F job) -> QFuture<std::invoke_result_t<F&, SshSessionState&>> {
        // Counted before the job is queued and the signal raised after it, so that a waiting job which clears
        // the signal and then reads the count never misses a job queued behind it.
        ++wake_->pending;
        auto future = worker_.submit([state = state_, wake = wake_, job = std::move(job)]() mutable {
            --wake->pending;
            return job(*state);
        });
        wake_->raise();
        return future;
    }

    void close();
    bool isClosed() const { return worker_.isClosed(); }

    // Finishes once the session has been freed on the connection's thread, after close().
    QFuture<void> closed() const { return closed_; }

    // Blocks until every connection of the process has been freed, or the time passes; returns whether all
    // were. For the end of the process: a connection still shutting down while the libraries unload crashes.
    static bool waitUntilAllClosed(std::chrono::milliseconds limit);

    // For jobs that wait on the socket: raised on every run() and on close().
    const std::shared_ptr<SshWakeSignal>& wakeSignal() const { return wake_; }

  private:
    std::shared_ptr<SshSessionState> state_;
    std::shared_ptr<SshWakeSignal> wake_;
    QFuture<void> closed_;
    Worker worker_;
};

}  // namespace virel
