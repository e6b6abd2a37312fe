/*
 * Opens SSH, SFTP and database sessions for assets, with at most one joinable attempt for each
 * asset and kind. An open call goes through coalesce, which either joins the attempt in flight or
 * starts a new one: the work itself (sshAttempt or databaseAttempt) and, around it, bounded, which
 * ends the callers' wait on a timeout or cancellation. Since the work can outlast that wait,
 * inflight_ holds what callers may join and running_ what has not yet ended. Raising an attempt's
 * abandoned source tells the work that its connection is unwanted; storeConnection then disposes
 * of a handle that arrives late.
 */
#include "app/application/connect/connection_orchestrator.h"

#include "app/application/connect/session_history.h"
#include "app/application/sessions/session_manager.h"
#include "app/application/vault/vault_service.h"
#include "app/core/async/first_of.h"
#include "app/core/async/task_future.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/adapters/ssh/sftp_channel.h"
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace virel {

// What an attempt needs, held by shared pointer and apart from the orchestrator, so that a running
// attempt can finish after the orchestrator is gone.
struct ConnectionOrchestrator::Context {
    std::shared_ptr<VaultService> vault;
    std::shared_ptr<SshSftpAdapter> ssh;
    std::shared_ptr<SessionManager> sessions;
    CredentialLookup credentialById;
    std::function<bool()> allowInsecureDbTls;
    DatabaseConnector connectDatabase;
};

// Shared by the maps, the work and its race, so a cancellation raised through one of them is seen
// by the others. sessionId stays empty until the work has opened a session, and also when it
// reuses one.
struct ConnectionOrchestrator::Attempt {
    // Raised when nobody wants the attempt's connection any more: cancelled, locked, its session closed.
    std::shared_ptr<CancelSource> abandoned = std::make_shared<CancelSource>();
    // The in-flight key of its asset and kind.
    QString key;
    // The session it works on, once it has one.
    QString sessionId;

    bool isAbandoned() const { return abandoned->isCancelled(); }
};

namespace {

using SessionRef = ConnectionOrchestrator::SessionRef;
using Context = ConnectionOrchestrator::Context;
using Attempt = ConnectionOrchestrator::Attempt;

// Where an abandoned attempt stops: the caller releases what it holds first.
void throwIfAbandoned(const Attempt& attempt) {
    if (attempt.isAbandoned()) throw cancelledError();
}

bool isReadyWithHandle(const LiveSession& session) {
    // Both are needed: the callers return such a session as connected, without a further connect.
    return session.status == LiveSessionStatus::ready && !isEmptySessionHandle(session.handle);
}

// Hands the connection to its session and records it in the history. A session that went meanwhile (closed,
// or replaced by a new open) is unknown to the manager, which disposes the handle: nothing is recorded then,
// and the attempt ends as cancelled.
QCoro::Task<void> storeConnection(const Context& ctx, const Attempt& attempt, const QString& sessionId,
                                  const QString& assetId, SessionKind kind, SessionHandle handle) {
    // The handle is still owned here, so an abandoned attempt has to dispose of it before the
    // throw. The exchange leaves an empty handle behind.
    if (attempt.isAbandoned()) disposeSessionHandle(std::exchange(handle, SessionHandle{}));
    throwIfAbandoned(attempt);
    ctx.sessions->setStatus(sessionId, LiveSessionStatus::ready, std::nullopt, std::move(handle));
    // Looked up after setStatus, not before: the manager has then either taken the handle or
    // disposed of it, and the lookup tells which.
    if (!ctx.sessions->find(sessionId)) throw cancelledError();
    QCoro::Task<void> recording = recordSessionHistory(ctx.vault->database(), assetId, kind);
    co_await std::move(recording);
}

// Runs then once done has a result or an error, whichever.
QCoro::Task<void> afterSettled(QFuture<SessionRef> done, std::function<void()> then) {
    // The outcome is dropped here because the callers get it through their own wait on the same
    // future. The future is taken by value, so the wait does not depend on the one who asked for
    // it.
    try {
        co_await done;
    } catch (...) {
    }
    then();
}

QCoro::Task<SessionRef> sshAttempt(std::shared_ptr<Context> ctx, std::shared_ptr<Attempt> attempt, Asset asset,
                                   SessionKind kind, bool replaceHostKey, QString approvedFingerprint) {
    SessionManager& sessions = *ctx->sessions;
    // Replacing the host key needs a new handshake, so an existing session is not reused then,
    // neither here nor after open.
    if (!replaceHostKey) {
        if (SessionRef reusable = sessions.findReusable(asset.id, kind)) {
            sessions.activate(reusable->id);
            co_return reusable;
        }
    }
    const SessionRef session = sessions.open(asset, kind);
    // Set right after open, with no wait between: from here on, cancelling, the timeout and a
    // closed tab find this session by its id.
    attempt->sessionId = session->id;
    if (!replaceHostKey && isReadyWithHandle(*session)) co_return session;

    SessionHandle handle;
    try {
        QCoro::Task<DecryptedSecret> decrypting = decryptAssetSecret(asset, *ctx->vault, ctx->credentialById);
        DecryptedSecret secret = co_await std::move(decrypting);
        const QString host = asset.host.value_or(QString());
        // Defaults of an asset that leaves them out: port 22 and the user root.
        const int port = asset.port.value_or(22);
        const QString username = asset.username.value_or(QStringLiteral("root"));
        std::optional<SshConnectionResult> connectedOrNone;
        // A failure is kept instead of thrown at once, so that success and failure both pass the
        // handling of the secret below before anything else happens.
        std::exception_ptr connectFailure;
        // The attempt may have been cancelled while the secret was being decrypted; no connect is
        // started then.
        if (attempt->isAbandoned()) {
            connectFailure = std::make_exception_ptr(cancelledError());
        } else {
            QCoro::Task<SshConnectionResult> connecting = ctx->ssh->connect(
                host, port, replaceHostKey, secret, username, approvedFingerprint, attempt->abandoned);
            try {
                SshConnectionResult result = co_await std::move(connecting);
                connectedOrNone.emplace(std::move(result));
            } catch (...) {
                connectFailure = std::current_exception();
            }
        }
        // The adapter shares the secret's characters. Once its connect has ended they are wiped; an abandoned
        // connect ends early while its authentication may still read them on the connection's thread, so
        // there the text is only let go.
        if (attempt->isAbandoned()) {
            secret = DecryptedSecret{};
        } else {
            wipeSecret(secret);
        }
        // From here the code has a connection and no longer needs the secret.
        if (connectFailure) std::rethrow_exception(connectFailure);
        SshConnectionResult connected = std::move(*connectedOrNone);
        if (kind == SessionKind::ssh) {
            QCoro::Task<std::unique_ptr<SshShell>> opening = ctx->ssh->openShell(connected.client);
            std::unique_ptr<SshShell> shell;
            try {
                std::unique_ptr<SshShell> opened = co_await std::move(opening);
                shell = std::move(opened);
            } catch (...) {
                // No handle owns the client yet, so nobody else would close it when the shell does
                // not open. Once the handle is built, storeConnection takes over that duty.
                connected.client->close();
                throw;
            }
            handle = std::make_shared<SshTerminalHandle>(
                connected.client, connected.fingerprint, host,
                SessionManager::scrollbackLinesFor(int(sessions.sessions().size())), port, std::move(shell), username);
        } else {
            QCoro::Task<std::shared_ptr<SftpChannel>> opening = SftpChannel::open(connected.client);
            std::shared_ptr<SftpChannel> channel;
            try {
                std::shared_ptr<SftpChannel> opened = co_await std::move(opening);
                channel = std::move(opened);
            } catch (...) {
                // As for the shell: the client has no owner until the handle exists.
                connected.client->close();
                throw;
            }
            handle = std::make_shared<SftpSessionHandle>(connected.client, channel);
        }
        // The handle is moved in, and from here it is stored with the session or disposed of; this
        // function has nothing left to release.
        QCoro::Task<void> storing = storeConnection(*ctx, *attempt, session->id, asset.id, kind, std::move(handle));
        co_await std::move(storing);
        co_return session;
    } catch (const std::exception& e) {
        // The late end of an attempt nobody waits for any more (its tab closed, cancelled, locked) is quiet.
        if (!attempt->isAbandoned()) {
            logError(kind == SessionKind::ssh ? QStringLiteral("SSH open failed") : QStringLiteral("SFTP open failed"),
                     e, currentStackTrace());
        }
        // The session keeps the error's text for display, and the rethrow carries the same error
        // through the race to the callers.
        sessions.setStatus(session->id, LiveSessionStatus::error, errorText(e));
        throw;
    }
}

QCoro::Task<SessionRef> databaseAttempt(std::shared_ptr<Context> ctx, std::shared_ptr<Attempt> attempt, Asset asset,
                                        SessionKind kind) {
    SessionManager& sessions = *ctx->sessions;
    // Nothing here asks for a forced new connection, so a reusable session is taken whenever there
    // is one.
    if (SessionRef reusable = sessions.findReusable(asset.id, kind)) {
        sessions.activate(reusable->id);
        co_return reusable;
    }
    const SessionRef session = sessions.open(asset, kind);
    attempt->sessionId = session->id;
    if (isReadyWithHandle(*session)) co_return session;

    try {
        QCoro::Task<DecryptedSecret> decrypting = decryptAssetSecret(asset, *ctx->vault, ctx->credentialById);
        DecryptedSecret secret = co_await std::move(decrypting);
        // Guards the ways out by exception, such as the cancellation check or building the
        // endpoint. On the normal path the secret is wiped earlier, and this second wipe finds
        // empty texts.
        SecretWipe wipe(secret);
        throwIfAbandoned(*attempt);
        // The adapter keeps the password for the reconnect of an interrupt: a buffer of its own, so that
        // wiping the decrypted one leaves it alone.
        DatabaseEndpoint endpoint = databaseEndpointFor(
            asset, kind, QString(secret.secret.constData(), secret.secret.size()), ctx->allowInsecureDbTls());
        // Wiped before the connect starts, so the decrypted text does not stay in memory for the
        // whole wait.
        wipeSecret(secret);
        // The connector gets no cancel source. A cancelled database connect therefore runs to its
        // own end, and storeConnection disposes of its handle.
        QCoro::Task<SessionHandle> connecting = ctx->connectDatabase(std::move(endpoint));
        SessionHandle handle = co_await std::move(connecting);
        QCoro::Task<void> storing = storeConnection(*ctx, *attempt, session->id, asset.id, kind, std::move(handle));
        co_await std::move(storing);
        co_return session;
    } catch (const std::exception& e) {
        if (!attempt->isAbandoned()) logError(QStringLiteral("DB open failed"), e, currentStackTrace());
        sessions.setStatus(session->id, LiveSessionStatus::error, errorText(e));
        throw;
    }
}

// The attempt raced against its bound and its cancellation. A failure marks the session failed while it is
// still connecting (the attempt itself may still be on its way).
QCoro::Task<SessionRef> bounded(std::shared_ptr<SessionManager> sessions, std::shared_ptr<Attempt> attempt,
                                QString assetId, SessionKind kind, QFuture<SessionRef> work,
                                std::chrono::milliseconds bound) {
    // Nothing here raises abandoned on a timeout. Callers get connect_timeout, but the work goes
    // on, and a connection that arrives late still makes its session ready unless the session was
    // closed meanwhile.
    RaceLimits limits;
    limits.timeout = bound;
    limits.onTimeout = [] {
        return std::make_exception_ptr(VirelException(QStringLiteral("连接超时"), QStringLiteral("connect_timeout")));
    };
    limits.cancel = attempt->abandoned;
    std::exception_ptr failure;
    try {
        QCoro::Task<SessionRef> racing = firstOf(std::move(work), std::move(limits));
        SessionRef session = co_await std::move(racing);
        co_return session;
    } catch (...) {
        failure = std::current_exception();
    }
    // Without an id the attempt has not opened a session of its own, so the one known for the
    // asset and kind is looked up instead.
    const SessionRef session =
        attempt->sessionId.isEmpty() ? sessions->findReusable(assetId, kind) : sessions->find(attempt->sessionId);
    // Other states are left alone: an attempt that failed by itself has already set its error, and
    // a session that is ready must not be marked failed by a late end of the race.
    if (session && session->status == LiveSessionStatus::connecting) {
        sessions->setStatus(session->id, LiveSessionStatus::error, errorText(failure));
    }
    std::rethrow_exception(failure);
}

}  // namespace

// Without a connector in the options the real connectDatabase is used. The signal connection is
// bound to this object and ends with it.
ConnectionOrchestrator::ConnectionOrchestrator(std::shared_ptr<VaultService> vault, std::shared_ptr<SshSftpAdapter> ssh,
                                               std::shared_ptr<SessionManager> sessions,
                                               CredentialLookup credentialById,
                                               std::function<bool()> allowInsecureDbTls,
                                               ConnectionOrchestratorOptions options)
    : context_(std::make_shared<Context>(
          Context{std::move(vault), std::move(ssh), std::move(sessions), std::move(credentialById),
                  std::move(allowInsecureDbTls),
                  options.connectDatabase ? std::move(options.connectDatabase) : DatabaseConnector(connectDatabase)})),
      connectBound_(options.connectBound) {
    // A tab closed while its connect runs: the connect's outcome has no owner any more.
    connect(context_->sessions.get(), &SessionManager::changed, this, [this] { abandonAttemptsWithoutSession(); });
}

ConnectionOrchestrator::~ConnectionOrchestrator() = default;

QString ConnectionOrchestrator::inflightKey(const QString& assetId, SessionKind kind) {
    // The kind is part of the key: for asset a1 the key is a1: followed by the kind's name, so SSH
    // and SFTP of one asset run side by side without joining.
    return assetId + QLatin1Char(':') + sessionKindName(kind);
}

bool ConnectionOrchestrator::isInflight(const QString& assetId, SessionKind kind) const {
    // Tells whether a new open would join an attempt. It turns false once the callers' wait is
    // over, even if the work behind it is still running.
    return inflight_.count(inflightKey(assetId, kind)) > 0;
}

QCoro::Task<ConnectionOrchestrator::SessionRef> ConnectionOrchestrator::openSsh(Asset asset, bool replaceHostKey,
                                                                                QString approvedFingerprint) {
    // The start function captures the context and copies of the arguments, not this object,
    // because the attempt may outlive it.
    auto ctx = context_;
    AttemptStart start = [ctx, asset, replaceHostKey, approvedFingerprint](std::shared_ptr<Attempt> attempt) {
        return sshAttempt(ctx, std::move(attempt), asset, SessionKind::ssh, replaceHostKey, approvedFingerprint);
    };
    return coalesce(asset, SessionKind::ssh, std::move(start));
}

QCoro::Task<ConnectionOrchestrator::SessionRef> ConnectionOrchestrator::openSftp(Asset asset, bool replaceHostKey,
                                                                                 QString approvedFingerprint) {
    auto ctx = context_;
    AttemptStart start = [ctx, asset, replaceHostKey, approvedFingerprint](std::shared_ptr<Attempt> attempt) {
        return sshAttempt(ctx, std::move(attempt), asset, SessionKind::sftp, replaceHostKey, approvedFingerprint);
    };
    return coalesce(asset, SessionKind::sftp, std::move(start));
}

QCoro::Task<ConnectionOrchestrator::SessionRef> ConnectionOrchestrator::openDatabase(Asset asset) {
    const std::optional<SessionKind> kind = databaseSessionKind(asset.type);
    if (!kind) {
        // The lambda is a coroutine because of its co_return, although that line is not reached.
        // The exception thus arrives through the awaited task, as the other failures of an open
        // do, and not from the call itself.
        return []() -> QCoro::Task<SessionRef> {
            throw VirelException(QStringLiteral("资产类型不是数据库"), QStringLiteral("not_db"));
            co_return SessionRef{};
        }();
    }
    auto ctx = context_;
    const SessionKind k = *kind;
    AttemptStart start = [ctx, asset, k](std::shared_ptr<Attempt> attempt) {
        return databaseAttempt(ctx, std::move(attempt), asset, k);
    };
    return coalesce(asset, k, std::move(start));
}

QCoro::Task<ConnectionOrchestrator::SessionRef> ConnectionOrchestrator::coalesce(const Asset& asset, SessionKind kind,
                                                                                 AttemptStart start) {
    const QString key = inflightKey(asset.id, kind);
    QFuture<SessionRef> result;
    if (auto it = inflight_.find(key); it != inflight_.end()) {
        // A joining call gets the outcome of the attempt already running; its own start function
        // is dropped without being run, along with the arguments it holds.
        result = it->second.result;
    } else {
        auto attempt = std::make_shared<Attempt>();
        attempt->key = key;
        // Listed before the start, since the work runs at once up to its first wait and may
        // already open a session and cause change signals by then.
        running_.push_back(attempt);
        QFuture<SessionRef> work = toFuture(start(attempt));
        // Work and race have a future each: result settles by the bound or on cancellation, work
        // when the attempt has really ended.
        result = toFuture(bounded(context_->sessions, attempt, asset.id, kind, work, connectBound_));
        inflight_[key] = Inflight{attempt, result};
        // The key goes once the result is complete, whichever way; the attempt stays reachable by cancel and
        // lock until its work has really ended, which may be long after its bound.
        const QPointer<ConnectionOrchestrator> self(this);
        // Set up after the entry is in the map. If the result is already complete, this runs at
        // once, and an entry added later would never be removed. The weak pointer covers an
        // orchestrator destroyed meanwhile.
        afterSettled(result, [self, key, attempt] {
            if (self) self->forget(key, attempt);
        });
        // Waits on work and not on result, so an attempt past its bound is still listed for
        // cancelling.
        afterSettled(work, [self, attempt] {
            if (self) std::erase(self->running_, attempt);
        });
    }
    // The caller's wait does not depend on this object, which may go meanwhile.
    return [](QFuture<SessionRef> pending) -> QCoro::Task<SessionRef> {
        // The future is a parameter and not a capture, so it lives in the coroutine's frame and
        // outlasts the lambda object.
        SessionRef session = co_await pending;
        co_return session;
    }(result);
}

void ConnectionOrchestrator::forget(const QString& key, const std::shared_ptr<Attempt>& attempt) {
    auto it = inflight_.find(key);
    // The attempt is compared too. After a cancel and a new open, the key belongs to the newer
    // attempt, and the older one's late end must not remove that entry.
    if (it != inflight_.end() && it->second.attempt == attempt) inflight_.erase(it);
}

void ConnectionOrchestrator::cancel(const std::shared_ptr<Attempt>& attempt, const QString& assetId, SessionKind kind) {
    // Raised before the session is closed, so that the work's failure on a closed session already
    // counts as unwanted and is not logged as an error.
    if (attempt) attempt->abandoned->cancel();
    SessionManager& sessions = *context_->sessions;
    const SessionRef session = attempt && !attempt->sessionId.isEmpty() ? sessions.find(attempt->sessionId)
                                                                        : sessions.findReusable(assetId, kind);
    // A session that is ready is kept: cancelling ends a connect, not an established connection.
    if (session && session->status == LiveSessionStatus::connecting) sessions.close(session->id);
}

void ConnectionOrchestrator::cancelInflight(const QString& assetId, SessionKind kind) {
    const QString key = inflightKey(assetId, kind);
    std::shared_ptr<Attempt> attempt;
    if (auto it = inflight_.find(key); it != inflight_.end()) {
        attempt = it->second.attempt;
        // Removed at once instead of when the race settles, so that an open right after the cancel
        // starts afresh and does not join the cancelled attempt.
        inflight_.erase(it);
    }
    // Attempts of this asset and kind past their bound still connect: nobody wants their outcome either.
    const std::vector<std::shared_ptr<Attempt>> running = running_;
    // Goes over a copy of the list, because a cancellation can let an attempt end, which erases it
    // from running_.
    for (const auto& overdue : running) {
        if (overdue->key == key) overdue->abandoned->cancel();
    }
    // attempt is empty when nothing was in flight. The session is then looked up by asset and
    // kind, which still closes one that is connecting.
    cancel(attempt, assetId, kind);
}

void ConnectionOrchestrator::cancelAll() {
    // The map is emptied first, so that callbacks set off by the cancellations find no entries and
    // the loop below works on its own copy.
    std::map<QString, Inflight> all = std::exchange(inflight_, {});
    const std::vector<std::shared_ptr<Attempt>> running = running_;
    // This also reaches attempts whose callers have timed out and which are no longer in the map.
    for (const auto& attempt : running) attempt->abandoned->cancel();
    for (const auto& [key, entry] : all) {
        entry.attempt->abandoned->cancel();
        // An attempt cancelled before it opened a session has an empty id and gives nothing to
        // close. Established sessions stay open here as well.
        if (const SessionRef session = context_->sessions->find(entry.attempt->sessionId);
            session && session->status == LiveSessionStatus::connecting) {
            context_->sessions->close(session->id);
        }
    }
}

void ConnectionOrchestrator::abandonAttemptsWithoutSession() {
    // Runs on each change of the session manager, including changes set off by the attempts
    // themselves, hence the copy of the list.
    const std::vector<std::shared_ptr<Attempt>> running = running_;
    for (const auto& attempt : running) {
        // An empty id means that the attempt has not opened its session yet, not that the session
        // was closed; without this check a fresh attempt would be cancelled while opening it.
        if (attempt->sessionId.isEmpty() || context_->sessions->find(attempt->sessionId)) continue;
        attempt->abandoned->cancel();
        // Frees the key right away, so that opening the asset again after closing its tab starts a
        // new attempt.
        forget(attempt->key, attempt);
    }
}

}  // namespace virel
