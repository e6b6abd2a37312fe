/*
 * Drives an SSH connect as two jobs on the client's worker, handshake and then authentication,
 * with the host key judged between them, so the secret is used only after the key was accepted. A
 * first-seen or replaced key is written to the store after authentication. Once the client exists,
 * every failure takes one path: the exception is kept, the client is closed and awaited, and the
 * exception is thrown again.
 */
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"

#include "app/core/errors/host_key_changed_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/adapters/ssh/host_key_verdict.h"

#include <qcoro/qcorofuture.h>

#include <exception>

namespace virel {
namespace {

const QByteArray kTerminalType = QByteArrayLiteral("xterm-256color");
constexpr int kTerminalColumns = 120;
constexpr int kTerminalRows = 40;

// A null source means the caller cannot abandon the connect. The flag is only polled between
// steps, so raising it during a blocking job takes effect after that job has returned.
void throwIfAbandoned(const std::shared_ptr<CancelSource>& abandoned) {
    if (abandoned && abandoned->isCancelled()) throw cancelledError();
}

// Everything is captured by value, because the job runs later on the worker thread, when the
// referenced arguments may be gone.
std::function<SshHostKeySeen(SshSessionState&)> handshakeJob(const QString& host, int port, const QString& username,
                                                             std::chrono::milliseconds waitLimit) {
    return [host, port, username, waitLimit](SshSessionState& state) {
        return sshHandshake(state, host, port, username, waitLimit);
    };
}

std::function<void(SshSessionState&)> authenticationJob(const DecryptedSecret& secret) {
    return [secret](SshSessionState& state) { sshAuthenticate(state, secret); };
}

}  // namespace

SshSftpAdapter::SshSftpAdapter(std::shared_ptr<CredentialRepository> hostKeys, std::chrono::milliseconds waitLimit)
    : hostKeys_(std::move(hostKeys)), waitLimit_(waitLimit) {}

QCoro::Task<SshConnectionResult> SshSftpAdapter::connect(QString host, int port, bool replaceHostKey,
                                                         DecryptedSecret secret, QString username,
                                                         QString approvedFingerprint,
                                                         std::shared_ptr<CancelSource> abandoned) {
    // Checked before the client exists, so this throw needs no closing. Ports 0 and 65536 fail, 1
    // and 65535 pass.
    if (host.trimmed().isEmpty() || port < 1 || port > 65535) {
        throw VirelException(QStringLiteral("主机或端口无效"), QStringLiteral("bad_endpoint"));
    }
    logInfo(QStringLiteral("SSH connecting %1@%2:%3").arg(username, host).arg(port));

    auto client = std::make_shared<SshClient>(QStringLiteral("ssh ") + host);
    // A catch handler cannot co_await, so the exception is carried out of it and rethrown after
    // the close has been awaited.
    std::exception_ptr failure;
    try {
        QFuture<SshHostKeySeen> handshake = client->run(handshakeJob(host, port, username, waitLimit_));
        const SshHostKeySeen seen = co_await handshake;
        throwIfAbandoned(abandoned);

        // Nothing has been sent to the server beyond the key exchange yet: a rejected key ends here.
        QCoro::Task<std::optional<SshHostKey>> lookup = hostKeys_->findHostKey(host, port);
        const std::optional<SshHostKey> stored = co_await std::move(lookup);
        const HostKeyVerdict verdict = judgeHostKey(stored, seen.fingerprint, replaceHostKey, approvedFingerprint);
        // Thrown before the authentication job is queued, and inside the try, so the connection is
        // closed before the caller sees the new fingerprint.
        if (verdict == HostKeyVerdict::changed) throw HostKeyChangedException(seen.fingerprint);

        QFuture<void> authenticated = client->run(authenticationJob(secret));
        co_await authenticated;
        throwIfAbandoned(abandoned);

        // With any other verdict the store is left as it is.
        if (verdict == HostKeyVerdict::firstSeen || verdict == HostKeyVerdict::replaced) {
            QCoro::Task<void> remembered =
                rememberHostKey(host, port, seen.fingerprint, seen.algorithm, verdict == HostKeyVerdict::replaced);
            co_await std::move(remembered);
            throwIfAbandoned(abandoned);
        }
        // Success leaves here, so the close below runs only after a failure.
        co_return SshConnectionResult{client, seen.fingerprint};
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed connect leaves nothing open behind it: the error arrives once the connection is gone.
    client->close();
    QFuture<void> closed = client->closed();
    co_await closed;
    std::rethrow_exception(failure);
}

QCoro::Task<void> SshSftpAdapter::rememberHostKey(QString host, int port, QString fingerprint, QString algorithm,
                                                  bool replace) {
    // The replaced key goes only now that its successor is proven, and the new row gets its own first-seen time.
    SshHostKey key = SshHostKey::seen(host, port, fingerprint, algorithm);
    QCoro::Task<void> stored =
        replace ? hostKeys_->replaceHostKey(std::move(key)) : hostKeys_->upsertHostKey(std::move(key));
    co_await std::move(stored);
}

QCoro::Task<std::unique_ptr<SshShell>> SshSftpAdapter::openShell(std::shared_ptr<SshClient> client) {
    QCoro::Task<std::unique_ptr<SshShell>> opened =
        SshShell::open(std::move(client), kTerminalType, kTerminalColumns, kTerminalRows);
    co_return co_await std::move(opened);
}

}  // namespace virel
