#pragma once

#include "app/application/sessions/live_session.h"
#include "app/application/sessions/session_clock.h"
#include "app/application/sessions/session_handle.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>

namespace virel {

struct SessionManagerOptions {
    // Qt's timers when empty.
    std::shared_ptr<SessionClock> clock;
    // How a health check asks a handle; pingSessionHandle when empty.
    std::function<QCoro::Task<bool>(SessionHandle, bool light)> ping;
};

// The open sessions of the window, in tab order: which is active, which were active recently, each one's
// state and handle. It checks idle sessions, closes sessions that stay failed, sizes every terminal's
// scroll-back by the number of open sessions, and closes everything on lock. changed() is emitted once per
// open, activate, status change and close of a known session.
//
// UI thread only. The handles are shared: a screen that still borrows one after a close keeps a disposed but
// valid object.
class SessionManager : public QObject {
    Q_OBJECT
  public:
    static constexpr int maxSessions = 12;
    static constexpr int hotCount = 3;
    static constexpr std::chrono::milliseconds errorLinger{300'000};
    static constexpr std::chrono::milliseconds activationCheckDelay{2'000};
    static constexpr std::chrono::milliseconds idleProbeInterval{45'000};

    explicit SessionManager(SessionManagerOptions options = {}, QObject* parent = nullptr);
    ~SessionManager() override;

    // The open sessions in tab order (new ones at the end).
    QList<std::shared_ptr<const LiveSession>> sessions() const;
    // Null when none is active.
    const QString& activeId() const { return activeId_; }
    // Raised by every open and activate.
    int navigationCounter() const { return navigationCounter_; }
    // The most recently activated session ids, most recent first, at most hotCount.
    const QStringList& hotIds() const { return hotIds_; }
    bool isIdleProbeRunning() const { return idleProbe_ != nullptr; }

    // The ready or connecting session of this asset and kind, activated; otherwise a new connecting session
    // (failed sessions of this asset and kind closed first), active. A ready session whose handle has ended
    // (isEndedSessionHandle: the shell exited) counts as none: the new session takes the tab after it and
    // closes it once ready, so that its screen stays readable until then. Throws StateError
    // "会话过多（最多 12 个），请先关闭不用的标签" when maxSessions are open already.
    std::shared_ptr<const LiveSession> open(const Asset& asset, SessionKind kind);
    // The first ready or connecting session of this asset id and kind whose handle has not ended, or null.
    std::shared_ptr<const LiveSession> findReusable(const QString& assetId, SessionKind kind) const;
    std::shared_ptr<const LiveSession> find(const QString& id) const;

    // Makes the session active; 2 s later, while it is still the active one, runs a full health check of it.
    void activate(const QString& id);

    // Stores the outcome of a connect or a check. A given handle replaces (and disposes) the one the session
    // held; a new terminal handle gets the current scroll-back budget. error starts the 300 s close. For an
    // unknown id (the session was closed meanwhile) the given handle is disposed, so a late connection is not
    // left open unowned.
    void setStatus(const QString& id, LiveSessionStatus status, std::optional<QString> error = std::nullopt,
                   SessionHandle handle = {});

    // Checks a ready session's handle (light: without asking the server) and marks it failed with "连接已断开"
    // when it does not answer; a session that was closed, changed or started reconnecting meanwhile is left
    // alone. Never fails; one check per session at a time.
    QCoro::Task<void> probeSession(QString id, bool light = false);
    QCoro::Task<bool> pingHandle(SessionHandle handle, bool light);
    QCoro::Task<void> interruptHandle(SessionHandle handle);

    // Whether the shell keeps the session's pane built: the active session and the hot ones.
    bool keepAliveUi(const QString& id) const;

    // Disposes the session's handle and removes it; when it was active, the rightmost tab becomes active.
    void close(const QString& id);
    // Closes every session, one change notification each.
    void closeAll();
    // Stops every timer, closes every session and notifies no more.
    void dispose();

    // Terminal scroll-back lines for this many open sessions.
    static int scrollbackLinesFor(int openSessions);

  signals:
    void changed();

  private:
    std::shared_ptr<LiveSession> findMutable(const QString& id) const;
    void makeActive(const QString& id);
    void touchHot(const QString& id);
    void ensureIdleProbe();
    QCoro::Task<void> probeIdleSessions();
    void rebalanceScrollbacks();
    void cancelErrorTimer(const QString& id);
    void retireTimer(std::unique_ptr<SessionTimer> timer);
    void notify();

    std::shared_ptr<SessionClock> clock_;
    std::function<QCoro::Task<bool>(SessionHandle, bool)> ping_;
    QList<std::shared_ptr<LiveSession>> sessions_;
    std::map<QString, std::unique_ptr<SessionTimer>> errorTimers_;
    // The pending checks 2 s after an activation; each removes itself when it fires.
    std::list<std::unique_ptr<SessionTimer>> activationChecks_;
    QStringList hotIds_;
    QSet<QString> probingIds_;
    std::unique_ptr<SessionTimer> idleProbe_;
    // A new session -> the ended sessions of its asset and kind it replaces once it is ready; until then their
    // screens stay readable.
    QHash<QString, QStringList> replacing_;
    bool idleRoundRunning_ = false;
    QString activeId_;
    int navigationCounter_ = 0;
    bool disposed_ = false;
};

}  // namespace virel
