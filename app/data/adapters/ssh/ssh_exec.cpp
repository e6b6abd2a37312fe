#include "app/data/adapters/ssh/ssh_exec.h"

#include "app/data/adapters/ssh/ssh_errors.h"
#include "app/data/adapters/ssh/ssh_watched_channel.h"

#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <poll.h>

#include <algorithm>
#include <utility>

namespace virel {

// The command's channel and what it printed so far; touched only on the connection's thread.
struct SshExecChannel : SshWatchedChannel {
    QByteArray out;
};

namespace {

// Reads what has arrived on one stream; stdout is kept up to the limit, stderr is dropped. Returns false when
// the stream can give nothing more (its end, or a dead channel).
bool readExecStream(ssh_channel channel, int isStderr, QByteArray* into) {
    char buffer[65536];
    for (;;) {
        const int n = ssh_channel_read_nonblocking(channel, buffer, sizeof buffer, isStderr);
        if (n == 0) return true;
        if (n < 0) return false;
        if (into && into->size() < kSshExecOutputLimit) {
            into->append(buffer, std::min<qsizetype>(n, kSshExecOutputLimit - into->size()));
        }
    }
}

// Reads until the end of the output, or until another job of the connection is queued (returns false then, and
// the caller queues the next round behind that job). Runs on the worker.
bool readRound(SshSessionState& state, SshExecChannel& exec, SshWakeSignal& wake) {
    for (;;) {
        if (wake.closing) throw Worker::closedError();
        if (!exec.channel) return true;
        const quint64 arrivalsBefore = exec.arrivals.count();
        const bool outOpen = readExecStream(exec.channel, 0, &exec.out);
        const bool errOpen = readExecStream(exec.channel, 1, nullptr);
        if (!ssh_is_connected(state.session)) throw sshError(state.session, sshcode::channelFailed);
        if (!outOpen || !errOpen || ssh_channel_is_eof(exec.channel) || ssh_channel_is_closed(exec.channel)) {
            readExecStream(exec.channel, 0, &exec.out);
            return true;
        }
        wake.clear();
        if (wake.pending > 0 || wake.closing) return false;
        // What the read of standard error took in for standard output sits in its buffer, and the socket it came
        // through is empty: waiting on the socket would leave it there until the next packet.
        if (exec.arrivals.count() != arrivalsBefore) continue;
        pollfd fds[2] = {{ssh_get_fd(state.session), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
        ::poll(fds, 2, wake.safetyNetMilliseconds);
        if (fds[0].revents & (POLLERR | POLLNVAL)) throw sshError(state.session, sshcode::channelFailed);
    }
}

// Opens a session channel and starts the command on it; false (and the channel freed) when refused.
bool openExecChannel(SshSessionState& state, const std::shared_ptr<SshExecChannel>& exec, const QByteArray& command) {
    ssh_channel raw = ssh_channel_new(state.session);
    if (!raw) throw sshError(state.session, sshcode::channelFailed);
    exec->channel = raw;
    exec->arrivals.watch(raw);
    exec->releaser = state.addReleaser([exec, &state] { exec->free(state); });
    if (ssh_channel_open_session(raw) == SSH_OK && ssh_channel_request_exec(raw, command.constData()) == SSH_OK) {
        return true;
    }
    const VirelException error = sshError(state.session, sshcode::channelFailed);
    exec->free(state);
    if (!ssh_is_connected(state.session)) throw error;
    return false;
}

// Frees the command's channel on the connection's thread.
QFuture<void> freeChannel(const std::shared_ptr<SshClient>& client, std::shared_ptr<SshExecChannel> exec) {
    return client->run([exec = std::move(exec)](SshSessionState& state) { exec->free(state); });
}

// Rounds until the end of the output (true) or until `within` has passed (false).
QCoro::Task<bool> readFor(std::shared_ptr<SshClient> client, std::shared_ptr<SshExecChannel> exec,
                          std::chrono::milliseconds within) {
    // The timer's firing queues a job, which makes the waiting round give way and the loop look at the flag.
    bool stopWaiting = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&stopWaiting, client] {
        stopWaiting = true;
        client->run([](SshSessionState&) {});
    });
    timer.start(within);
    const std::shared_ptr<SshWakeSignal> wake = client->wakeSignal();
    for (;;) {
        QFuture<bool> round =
            client->run([exec, wake](SshSessionState& state) { return readRound(state, *exec, *wake); });
        const bool ended = co_await round;
        if (ended) co_return true;
        if (stopWaiting) co_return false;
    }
}

// Asks the server to kill the command, again every `interval`, until its output ends (true) or `within` has
// passed (false). The server kills the command's process group, whose end closes the output; only a command
// that has ended gives its session back on the server, however the client closes the channel. The group is
// the one the command's process forms as it starts, and a signal that arrives before then is lost (sshd's
// killpg finds no such group): on a busy server that can take seconds.
QCoro::Task<bool> stopCommand(std::shared_ptr<SshClient> client, std::shared_ptr<SshExecChannel> exec,
                              std::chrono::milliseconds within, std::chrono::milliseconds interval) {
    QElapsedTimer stopping;
    stopping.start();
    while (stopping.elapsed() < within.count()) {
        QFuture<void> signalled = client->run([exec](SshSessionState&) {
            if (exec->channel) ssh_channel_request_send_signal(exec->channel, "KILL");
        });
        co_await signalled;
        const std::chrono::milliseconds left(within.count() - stopping.elapsed());
        QCoro::Task<bool> waiting = readFor(client, exec, std::clamp(left, std::chrono::milliseconds(0), interval));
        if (co_await std::move(waiting)) co_return true;
    }
    co_return false;
}

// Goes on stopping a command that outlived the caller's stop limit, then frees its channel. A closed
// connection ends it (and frees the channel itself).
QCoro::Task<void> stopAfterTheCaller(std::shared_ptr<SshClient> client, std::shared_ptr<SshExecChannel> exec) {
    try {
        QCoro::Task<bool> stopping = stopCommand(client, exec, kSshExecLingerLimit, kSshExecLingerInterval);
        co_await std::move(stopping);
        QFuture<void> freed = freeChannel(client, exec);
        co_await freed;
    } catch (...) {
    }
}

}  // namespace

QCoro::Task<QByteArray> sshExec(std::shared_ptr<SshClient> client, QByteArray command,
                                std::chrono::milliseconds limit) {
    auto exec = std::make_shared<SshExecChannel>();
    QFuture<void> opened = client->run([exec, command](SshSessionState& state) {
        // An OpenSSH server frees the session of a closed channel only after it has handled every message that
        // arrived with the close, so a channel asked for right after one was stopped at its limit can be refused
        // for the session limit although that session is gone. The refusal comes back after the server freed
        // it: a second request is answered on its own.
        if (!openExecChannel(state, exec, command) && !openExecChannel(state, exec, command)) {
            throw sshError(state.session, sshcode::channelFailed);
        }
    });
    co_await opened;

    // A failure on the way (a lost connection) still frees the channel; the other ends free it themselves.
    struct Release {
        std::shared_ptr<SshClient> client;
        std::shared_ptr<SshExecChannel> exec;
        ~Release() {
            if (exec && !client->isClosed()) freeChannel(client, exec);
        }
    } release{client, exec};

    QCoro::Task<bool> reading = readFor(client, exec, limit);
    if (co_await std::move(reading)) {
        QFuture<QByteArray> taken = client->run([exec](SshSessionState& state) {
            exec->free(state);
            return std::exchange(exec->out, {});
        });
        co_return co_await taken;
    }

    // Stopped at the limit. A command still running after the stop limit keeps its session on the server: it
    // is stopped on without the caller, who learns of the timeout now.
    QCoro::Task<bool> stopping = stopCommand(client, exec, kSshExecStopLimit, kSshExecSignalInterval);
    if (co_await std::move(stopping)) {
        QFuture<void> freed = freeChannel(client, exec);
        co_await freed;
    } else {
        release.exec.reset();
        stopAfterTheCaller(client, exec);
    }
    throw VirelException(QStringLiteral("SSH 命令超时（%1ms）").arg(limit.count()), QStringLiteral("timeout"));
}

}  // namespace virel
