#include "app/data/adapters/ssh/ssh_shell.h"

#include "app/data/adapters/ssh/ssh_errors.h"
#include "app/data/adapters/ssh/ssh_watched_channel.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <poll.h>

namespace virel {

// The shell's channel; touched only on the connection's thread.
struct SshShellChannel : SshWatchedChannel {
    // The remote end closed the shell; input has nowhere to go.
    bool ended = false;
};

namespace {

// Output handed to the UI thread at once; more waits in libssh's buffers for the next round.
constexpr qsizetype kPumpLimit = 1 << 20;

struct PumpResult {
    QByteArray out;
    QByteArray err;
    bool ended = false;
};

// Returns false at the end of the stream (or a dead channel).
bool readShellStream(ssh_channel channel, int isStderr, QByteArray& into) {
    char buffer[65536];
    while (into.size() < kPumpLimit) {
        const int n = ssh_channel_read_nonblocking(channel, buffer, sizeof buffer, isStderr);
        if (n == 0) return true;
        if (n < 0) return false;
        into.append(buffer, n);
    }
    return true;
}

// Waits until the shell has output, ends, or another job of the connection is queued. Runs on the worker.
PumpResult pumpOnce(SshSessionState& state, SshShellChannel& shell, SshWakeSignal& wake) {
    PumpResult result;
    for (;;) {
        if (wake.closing || !shell.channel) return result;
        const quint64 arrivalsBefore = shell.arrivals.count();
        const bool outOpen = readShellStream(shell.channel, 0, result.out);
        const bool errOpen = readShellStream(shell.channel, 1, result.err);
        if (!outOpen || !errOpen || ssh_channel_is_eof(shell.channel) || ssh_channel_is_closed(shell.channel) ||
            !ssh_is_connected(state.session)) {
            // Drain what arrived with the end before reporting it.
            readShellStream(shell.channel, 0, result.out);
            readShellStream(shell.channel, 1, result.err);
            shell.ended = result.ended = true;
            return result;
        }
        if (!result.out.isEmpty() || !result.err.isEmpty()) return result;
        wake.clear();
        if (wake.pending > 0 || wake.closing) return result;
        // Any read takes in everything the socket holds, for every stream and channel: output that the read of
        // standard error took in for standard output sits in its buffer now, and the socket it came through is
        // empty, so waiting on the socket would leave it there until the next packet.
        if (shell.arrivals.count() != arrivalsBefore) continue;
        pollfd fds[2] = {{ssh_get_fd(state.session), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
        ::poll(fds, 2, wake.safetyNetMilliseconds);
        if (fds[0].revents & (POLLERR | POLLNVAL)) {
            shell.ended = result.ended = true;
            return result;
        }
    }
}

}  // namespace

SshShell::SshShell(std::shared_ptr<SshClient> client, std::shared_ptr<SshShellChannel> channel)
    : client_(std::move(client)), channel_(std::move(channel)) {}

SshShell::~SshShell() { close(); }

QCoro::Task<std::unique_ptr<SshShell>> SshShell::open(std::shared_ptr<SshClient> client, QByteArray terminalType,
                                                      int columns, int rows) {
    auto channel = std::make_shared<SshShellChannel>();
    QFuture<void> opened = client->run([channel, terminalType, columns, rows](SshSessionState& state) {
        ssh_session session = state.session;
        ssh_channel raw = ssh_channel_new(session);
        if (!raw) throw sshError(session, sshcode::channelFailed);
        channel->channel = raw;
        channel->arrivals.watch(raw);
        channel->releaser = state.addReleaser([channel, &state] { channel->free(state); });
        if (ssh_channel_open_session(raw) != SSH_OK ||
            ssh_channel_request_pty_size(raw, terminalType.constData(), columns, rows) != SSH_OK ||
            ssh_channel_request_shell(raw) != SSH_OK) {
            VirelException error = sshError(session, sshcode::channelFailed);
            channel->free(state);
            throw error;
        }
    });
    co_await opened;
    std::unique_ptr<SshShell> shell(new SshShell(client, channel));
    pump(QPointer<SshShell>(shell.get()), client, channel);
    co_return shell;
}

QCoro::Task<void> SshShell::pump(QPointer<SshShell> self, std::shared_ptr<SshClient> client,
                                 std::shared_ptr<SshShellChannel> channel) {
    const std::shared_ptr<SshWakeSignal> wake = client->wakeSignal();
    for (;;) {
        PumpResult result;
        try {
            QFuture<PumpResult> round =
                client->run([channel, wake](SshSessionState& state) { return pumpOnce(state, *channel, *wake); });
            result = co_await round;
        } catch (...) {
            result.ended = true;  // the connection closed
        }
        if (!self || self->closed_) co_return;
        if (!result.out.isEmpty()) emit self->stdoutReceived(result.out);
        if (!self || self->closed_) co_return;
        if (!result.err.isEmpty()) emit self->stderrReceived(result.err);
        if (!self || self->closed_) co_return;
        if (result.ended) {
            self->markFinished();
            co_return;
        }
        // A round without output (it gave way to another job) has nothing for the consumer to take.
        const bool delivered = !result.out.isEmpty() || !result.err.isEmpty();
        if (self->paced_ && delivered && !self->released_) {
            auto gate = std::make_shared<QPromise<void>>();
            gate->start();
            self->gate_ = gate;
            QFuture<void> taken = gate->future();
            co_await taken;
            if (!self || self->closed_) co_return;
        }
        if (delivered) self->released_ = false;
    }
}

void SshShell::readMore() {
    released_ = true;
    openGate();
}

void SshShell::openGate() {
    if (!gate_) return;
    const std::shared_ptr<QPromise<void>> gate = std::move(gate_);
    gate->finish();
}

void SshShell::markFinished() {
    if (finished_) return;
    finished_ = true;
    emit finished();
}

QFuture<void> SshShell::write(QByteArray bytes) {
    return client_->run([channel = channel_, bytes = std::move(bytes)](SshSessionState& state) {
        if (!channel->channel || channel->ended) throw Worker::closedError();
        qsizetype done = 0;
        while (done < bytes.size()) {
            const int n = ssh_channel_write(channel->channel, bytes.constData() + done,
                                            static_cast<uint32_t>(bytes.size() - done));
            if (n < 0) throw sshError(state.session, sshcode::channelFailed);
            done += n;
        }
    });
}

QFuture<void> SshShell::resize(int columns, int rows) {
    return client_->run([channel = channel_, columns, rows](SshSessionState& state) {
        if (!channel->channel || channel->ended) throw Worker::closedError();
        if (ssh_channel_change_pty_size(channel->channel, columns, rows) != SSH_OK) {
            throw sshError(state.session, sshcode::channelFailed);
        }
    });
}

void SshShell::close() {
    if (closed_) return;
    closed_ = true;
    openGate();
    if (!client_->isClosed()) client_->run([channel = channel_](SshSessionState& state) { channel->free(state); });
}

}  // namespace virel
