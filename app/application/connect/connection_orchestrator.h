#pragma once

#include "app/application/connect/asset_secret.h"
#include "app/application/connect/database_endpoint.h"
#include "app/application/sessions/live_session.h"
#include "app/core/async/cancel_source.h"
#include "app/domain/entities/asset.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace virel {

class SessionManager;
class SshSftpAdapter;
class VaultService;

struct ConnectionOrchestratorOptions {
    // The bound of one connect attempt.
    std::chrono::milliseconds connectBound{25'000};
    // Makes and connects a database adapter; connectDatabase when empty.
    DatabaseConnector connectDatabase;
};

// Turns a stored asset and its credential into a live session: the one place where a credential is decrypted
// for a connection, where an asset's gaps are filled with its kind's defaults and where an adapter is chosen
// and connected. The session comes from the session manager, so a second request for the same asset and kind
// gets the session that is already connecting or ready. Each connect is bounded (connect_timeout "连接超时");
// the attempt then runs on, and its late outcome still reaches the session. Every successful open is recorded
// in the session history.
//
// A connection that completes after its session was closed, replaced or cancelled (cancelInflight,
// cancelAll) is closed at once and leaves no history, so no authenticated connection stays open unowned; this
// holds for an attempt past its bound as well. The attempts hold what they
// need themselves and may outlive the orchestrator. UI thread only.
class ConnectionOrchestrator : public QObject {
  public:
    using SessionRef = std::shared_ptr<const LiveSession>;

    ConnectionOrchestrator(std::shared_ptr<VaultService> vault, std::shared_ptr<SshSftpAdapter> ssh,
                           std::shared_ptr<SessionManager> sessions, CredentialLookup credentialById,
                           std::function<bool()> allowInsecureDbTls, ConnectionOrchestratorOptions options = {});
    ~ConnectionOrchestrator() override;

    // A ready or connecting session of the asset comes back at once (activated), unless replaceHostKey asks
    // for a new connection: the user has agreed to trust approvedFingerprint, the key that
    // HostKeyChangedException showed them, and only a server showing exactly that key is accepted.
    QCoro::Task<SessionRef> openSsh(Asset asset, bool replaceHostKey = false, QString approvedFingerprint = {});
    QCoro::Task<SessionRef> openSftp(Asset asset, bool replaceHostKey = false, QString approvedFingerprint = {});
    // Fails with VirelException("资产类型不是数据库", "not_db") for a host, note or panel asset, before any
    // session is made.
    QCoro::Task<SessionRef> openDatabase(Asset asset);

    // Forgets the attempt of this asset and kind, closes its session when still connecting, and closes the
    // attempt's connection once it completes. Its callers fail with "已取消" (cancelled).
    void cancelInflight(const QString& assetId, SessionKind kind);
    // cancelInflight for every attempt: the vault is being locked.
    void cancelAll();

    // An attempt of this asset and kind holds the key: a new open joins it. The key is free again once the
    // attempt has ended or passed its bound.
    bool isInflight(const QString& assetId, SessionKind kind) const;
    // Attempts whose connect has not ended yet, those past their bound included.
    int runningAttempts() const { return int(running_.size()); }
    // assetId + ":" + the kind's name
    static QString inflightKey(const QString& assetId, SessionKind kind);

    struct Context;
    struct Attempt;

  private:
    using AttemptStart = std::function<QCoro::Task<SessionRef>(std::shared_ptr<Attempt>)>;
    QCoro::Task<SessionRef> coalesce(const Asset& asset, SessionKind kind, AttemptStart start);
    void forget(const QString& key, const std::shared_ptr<Attempt>& attempt);
    void cancel(const std::shared_ptr<Attempt>& attempt, const QString& assetId, SessionKind kind);
    void abandonAttemptsWithoutSession();

    struct Inflight {
        std::shared_ptr<Attempt> attempt;
        QFuture<SessionRef> result;
    };

    std::shared_ptr<Context> context_;
    std::chrono::milliseconds connectBound_;
    std::map<QString, Inflight> inflight_;
    // Every attempt until its work ends, in flight or past its bound: cancel, lock and the close of its
    // session still reach it.
    std::vector<std::shared_ptr<Attempt>> running_;
};

}  // namespace virel
