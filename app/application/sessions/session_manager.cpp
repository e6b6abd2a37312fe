/*
 * Keeps the list of open sessions and moves each one through its life: open() adds it, setStatus()
 * stores what the connect or a check found, close() disposes its handle and drops it. Two timers
 * lead to probeSession(), one shot after an activation and a periodic round over the other tabs,
 * and a failed probe goes back through setStatus(). Ids, not pointers, are kept across timers and
 * awaits and looked up again, because a session may be gone by then. Methods that change the list
 * first collect ids, then act.
 */
#include "app/application/sessions/session_manager.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"

#include <QPointer>
#include <QUuid>

#include <exception>

namespace virel {

SessionManager::SessionManager(SessionManagerOptions options, QObject* parent)
    : QObject(parent),
      clock_(options.clock ? std::move(options.clock) : qtSessionClock()),
      ping_(options.ping ? std::move(options.ping) : pingSessionHandle) {}

// Covers a manager whose owner never disposed it; after an explicit dispose() this does nothing.
SessionManager::~SessionManager() { dispose(); }

// The list is new, but its elements are the live sessions themselves: a later status change shows
// through a list taken earlier, while an open or close does not.
QList<std::shared_ptr<const LiveSession>> SessionManager::sessions() const {
    QList<std::shared_ptr<const LiveSession>> copy;
    copy.reserve(sessions_.size());
    for (const auto& s : sessions_) copy.append(s);
    return copy;
}

std::shared_ptr<LiveSession> SessionManager::findMutable(const QString& id) const {
    for (const auto& s : sessions_) {
        if (s->id == id) return s;
    }
    return nullptr;
}

std::shared_ptr<const LiveSession> SessionManager::find(const QString& id) const { return findMutable(id); }

// A session still connecting counts too, so asking twice for the same asset during a slow connect
// gives one tab, not two.
std::shared_ptr<const LiveSession> SessionManager::findReusable(const QString& assetId, SessionKind kind) const {
    for (const auto& s : sessions_) {
        if (s->asset.id == assetId && s->kind == kind &&
            (s->status == LiveSessionStatus::ready || s->status == LiveSessionStatus::connecting) &&
            !isEndedSessionHandle(s->handle)) {
            return s;
        }
    }
    return nullptr;
}

std::shared_ptr<const LiveSession> SessionManager::open(const Asset& asset, SessionKind kind) {
    if (disposed_) throw StateError(QStringLiteral("会话管理器已关闭"));
    if (auto reusable = findReusable(asset.id, kind)) {
        // Goes through activate() rather than makeActive(), so the reused connection also gets its
        // delayed health check.
        activate(reusable->id);
        return reusable;
    }
    // Ids are collected first because close() removes from sessions_, which must not happen inside
    // the loop over it. Closing the failed ones here also keeps them from counting towards
    // maxSessions below.
    QStringList failed;
    for (const auto& s : sessions_) {
        if (s->asset.id == asset.id && s->kind == kind && s->status == LiveSessionStatus::error) failed.append(s->id);
    }
    for (const QString& id : failed) close(id);
    QStringList ended;
    // Computed only after the failed sessions are gone, since their removal shifts the indexes.
    // Without an ended session the new tab goes to the end; with tabs A, X, B where X has ended at
    // index 1, it becomes 2 and the result is A, X, new, B.
    qsizetype at = sessions_.size();
    for (qsizetype i = 0; i < sessions_.size(); ++i) {
        const auto& s = sessions_[i];
        if (s->asset.id == asset.id && s->kind == kind && s->status == LiveSessionStatus::ready &&
            isEndedSessionHandle(s->handle)) {
            ended.append(s->id);
            at = i + 1;
        }
    }
    if (sessions_.size() >= maxSessions) {
        throw StateError(QStringLiteral("会话过多（最多 ") + QString::number(maxSessions) +
                         QStringLiteral(" 个），请先关闭不用的标签"));
    }
    auto session = std::make_shared<LiveSession>();
    session->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    session->asset = asset;
    session->kind = kind;
    sessions_.insert(at, session);
    // Only noted here; setStatus() closes them when the new session is ready. If it fails or is
    // closed instead, the note is dropped and the ended tabs stay.
    if (!ended.isEmpty()) replacing_.insert(session->id, ended);
    makeActive(session->id);
    ensureIdleProbe();
    rebalanceScrollbacks();
    notify();
    return session;
}

// Does not check the id, so callers pass one that is in sessions_. The counter rises even when the
// session was active already.
void SessionManager::makeActive(const QString& id) {
    activeId_ = id;
    touchHot(id);
    ++navigationCounter_;
}

// Removing before prepending keeps each id once. With hotCount 3, touching D in C, B, A gives D,
// C, B, and touching A gives A, C, B.
void SessionManager::touchHot(const QString& id) {
    hotIds_.removeAll(id);
    hotIds_.prepend(id);
    while (hotIds_.size() > hotCount) hotIds_.removeLast();
}

void SessionManager::activate(const QString& id) {
    if (!findMutable(id)) return;
    makeActive(id);
    notify();
    // The empty slot comes first so that the callback can capture its place in the list; a
    // std::list iterator stays valid while other checks come and go.
    auto pending = activationChecks_.insert(activationChecks_.end(), nullptr);
    *pending = clock_->singleShot(activationCheckDelay, [this, id, pending] {
        // The running callback belongs to this timer, so the timer is moved out before its slot is
        // erased and handed to retireTimer(), which delays its destruction.
        std::unique_ptr<SessionTimer> done = std::move(*pending);
        activationChecks_.erase(pending);
        retireTimer(std::move(done));
        // Activating A at 0 s and B at 1 s makes A's check at 2 s do nothing and B's at 3 s probe.
        // A QCoro task starts at the call and runs on when its result is dropped.
        if (activeId_ == id) probeSession(id, false);
    });
}

void SessionManager::setStatus(const QString& id, LiveSessionStatus status, std::optional<QString> error,
                               SessionHandle handle) {
    const std::shared_ptr<LiveSession> session = findMutable(id);
    if (!session) {
        disposeSessionHandle(handle);
        return;
    }
    // An empty handle means "keep the one held": a failed probe passes none, and the old handle
    // stays until close() disposes it. Passing the same handle again must not dispose it, hence
    // the comparison below.
    const bool handleGiven = !isEmptySessionHandle(handle);
    if (handleGiven && !isEmptySessionHandle(session->handle) && !isSameSessionHandle(session->handle, handle)) {
        disposeSessionHandle(session->handle);
    }
    session->status = status;
    session->error = std::move(error);
    if (handleGiven) {
        session->handle = std::move(handle);
        if (auto* terminal = std::get_if<std::shared_ptr<SshTerminalHandle>>(&session->handle)) {
            (*terminal)->applyScrollbackBudget(scrollbackLinesFor(int(sessions_.size())));
            // The tab shows the end of the shell; the screen hears of it through its own listener.
            QPointer<SessionManager> self(this);
            (*terminal)->setOnRemoteClosed([self] {
                if (self) self->notify();
            });
        }
    }
    // Judged after the handle is stored, so a ready status without a handle counts when the
    // session already holds one.
    const bool usable = status == LiveSessionStatus::ready && !isEmptySessionHandle(session->handle);
    QStringList replaced;
    // While the session is still connecting the note stays for the outcome to come; on error or
    // closed it is taken and the ended sessions are left open.
    if (usable || status == LiveSessionStatus::error || status == LiveSessionStatus::closed) {
        replaced = replacing_.take(id);
    }
    if (usable) {
        // The new session is ready: the ended ones it stands in for go (unless they were reused meanwhile).
        for (const QString& old : std::as_const(replaced)) {
            const std::shared_ptr<LiveSession> gone = findMutable(old);
            if (gone && gone->status == LiveSessionStatus::ready && isEndedSessionHandle(gone->handle)) close(old);
        }
    }
    // Every status change ends a running linger: a recovery stops the close, and a second error
    // 100 s after the first moves it from 300 s to 400 s.
    cancelErrorTimer(id);
    if (status == LiveSessionStatus::error) {
        errorTimers_[id] = clock_->singleShot(errorLinger, [this, id] {
            // Closing deletes this timer: the callback must not touch anything captured after that.
            const std::shared_ptr<LiveSession> failed = findMutable(id);
            if (failed && failed->status == LiveSessionStatus::error) close(id);
        });
    }
    notify();
}

void SessionManager::cancelErrorTimer(const QString& id) {
    auto it = errorTimers_.find(id);
    if (it == errorTimers_.end()) return;
    std::unique_ptr<SessionTimer> timer = std::move(it->second);
    errorTimers_.erase(it);
    retireTimer(std::move(timer));
}

// Cancelled at once, because the timer object lives on until the queued call and must not fire in
// between.
void SessionManager::retireTimer(std::unique_ptr<SessionTimer> timer) {
    if (!timer) return;
    timer->cancel();
    // The timer may be the one whose callback is running (the close at the end of the linger): it is destroyed
    // once control is back in the event loop. Queued to this object, so it goes with it at the latest.
    QMetaObject::invokeMethod(
        this, [t = std::shared_ptr<SessionTimer>(std::move(timer))] {}, Qt::QueuedConnection);
}

QCoro::Task<void> SessionManager::probeSession(QString id, bool light) {
    // A second probe of the same session returns at once instead of asking the handle twice.
    if (probingIds_.contains(id)) co_return;
    const std::shared_ptr<LiveSession> session = findMutable(id);
    if (!session || session->status != LiveSessionStatus::ready || isEmptySessionHandle(session->handle) ||
        isReconnectingSessionHandle(session->handle)) {
        co_return;
    }
    probingIds_.insert(id);
    // This copy keeps the handle alive during the wait and later tells whether the session still
    // holds the same one.
    const SessionHandle probed = session->handle;
    QPointer<SessionManager> self(this);
    // Stays false when the ping throws, so an exception counts as no answer.
    bool alive = false;
    try {
        QCoro::Task<bool> answer = ping_(probed, light);
        alive = co_await std::move(answer);
    } catch (const std::exception& e) {
        logWarn(QStringLiteral("Session health check failed: ") + errorText(e));
    } catch (...) {
        logWarn(QStringLiteral("Session health check failed"));
    }
    // The manager may have been destroyed during the wait; no member may be touched before this
    // test.
    if (!self) co_return;
    probingIds_.remove(id);
    if (alive) co_return;
    // The session may have been closed, replaced or changed while the check waited.
    const std::shared_ptr<LiveSession> now = findMutable(id);
    if (!now || now->status != LiveSessionStatus::ready || !isSameSessionHandle(now->handle, probed) ||
        isReconnectingSessionHandle(now->handle)) {
        co_return;
    }
    // A shell that ended is no failure: its screen stays readable with its last output, and its tab shows it
    // closed; opening the asset again connects anew.
    if (isEndedSessionHandle(now->handle)) {
        notify();
        co_return;
    }
    setStatus(id, LiveSessionStatus::error, QStringLiteral("连接已断开"));
}

QCoro::Task<bool> SessionManager::pingHandle(SessionHandle handle, bool light) {
    return ping_(std::move(handle), light);
}

QCoro::Task<void> SessionManager::interruptHandle(SessionHandle handle) {
    return interruptSessionHandle(std::move(handle));
}

bool SessionManager::keepAliveUi(const QString& id) const {
    // The null test matters because a null QString equals an empty one: with nothing active, an
    // empty id would match.
    return (!activeId_.isNull() && activeId_ == id) || hotIds_.contains(id);
}

void SessionManager::ensureIdleProbe() {
    if (idleProbe_) return;
    idleProbe_ = clock_->periodic(idleProbeInterval, [this] {
        // A round waiting on a slow handle may outlast the interval; this tick is then skipped, so
        // rounds do not overlap.
        if (idleRoundRunning_) return;
        probeIdleSessions();
    });
}

QCoro::Task<void> SessionManager::probeIdleSessions() {
    // A snapshot, as sessions_ may change at every wait below. Ids closed meanwhile are harmless:
    // probeSession() finds nothing and returns.
    QStringList ids;
    for (const auto& s : sessions_) {
        if (s->id != activeId_ && s->status == LiveSessionStatus::ready && !isEmptySessionHandle(s->handle)) {
            ids.append(s->id);
        }
    }
    QPointer<SessionManager> self(this);
    idleRoundRunning_ = true;
    for (const QString& id : ids) {
        // The tab may have become active since the snapshot, and activate() has its own, full
        // check.
        if (id == activeId_) continue;
        QCoro::Task<void> check = probeSession(id, true);
        co_await std::move(check);
        if (!self) co_return;
    }
    idleRoundRunning_ = false;
}

void SessionManager::close(const QString& id) {
    const int index = [&] {
        for (int i = 0; i < sessions_.size(); ++i) {
            if (sessions_[i]->id == id) return i;
        }
        return -1;
    }();
    if (index < 0) return;
    // Holds the session past its removal from the list; screens that share it see it closed with
    // an empty handle.
    const std::shared_ptr<LiveSession> session = sessions_[index];
    cancelErrorTimer(id);
    probingIds_.remove(id);
    replacing_.remove(id);
    disposeSessionHandle(session->handle);
    session->status = LiveSessionStatus::closed;
    session->handle = SessionHandle{};
    sessions_.removeAt(index);
    hotIds_.removeAll(id);
    if (activeId_ == id) {
        if (sessions_.isEmpty()) {
            activeId_ = QString();
        } else {
            // Set directly, not through makeActive(), so falling back to the last tab does not
            // raise navigationCounter_.
            activeId_ = sessions_.last()->id;
            touchHot(activeId_);
        }
    }
    // The move leaves idleProbe_ null, which lets ensureIdleProbe() start a new one at the next
    // open().
    if (sessions_.isEmpty()) retireTimer(std::move(idleProbe_));
    rebalanceScrollbacks();
    notify();
}

void SessionManager::closeAll() {
    QStringList ids;
    for (const auto& s : sessions_) ids.append(s->id);
    for (const QString& id : ids) close(id);
}

void SessionManager::dispose() {
    if (disposed_) return;
    if (idleProbe_) idleProbe_->cancel();
    idleProbe_.reset();
    for (auto& [id, timer] : errorTimers_) timer->cancel();
    errorTimers_.clear();
    activationChecks_.clear();
    // The notifier ends first: listeners may already be going away with the program.
    disposed_ = true;
    closeAll();
}

// The budget is per terminal and shrinks in steps so that the total stays bounded: 8 sessions give
// 8 x 2200 = 17600 lines, the highest total, and 12 give 14400.
int SessionManager::scrollbackLinesFor(int openSessions) {
    if (openSessions <= 2) return 5000;
    if (openSessions <= 4) return 3500;
    if (openSessions <= 8) return 2200;
    return 1200;
}

void SessionManager::rebalanceScrollbacks() {
    // Counts all sessions, database and SFTP ones included, not just the terminals.
    const int lines = scrollbackLinesFor(int(sessions_.size()));
    for (const auto& s : sessions_) {
        if (auto* terminal = std::get_if<std::shared_ptr<SshTerminalHandle>>(&s->handle); terminal && *terminal) {
            (*terminal)->applyScrollbackBudget(lines);
        }
    }
}

void SessionManager::notify() {
    if (!disposed_) emit changed();
}

}  // namespace virel
