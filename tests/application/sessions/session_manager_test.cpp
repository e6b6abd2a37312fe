// The session manager over a fake clock and handles whose health checks answer what each test says.

#include "app/application/sessions/session_manager.h"
#include "app/core/errors/virel_exception.h"
#include "tests/application/sessions/fake_session_clock.h"
#include "tests/support/coro.h"

#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

// The identity of a handle: copies of a SessionHandle share one object and so give the same
// address, which lets FakePings use it as a map key. An empty handle gives null.
const void* handleAddress(const SessionHandle& handle) {
    return std::visit(
        [](const auto& h) -> const void* {
            if constexpr (std::is_same_v<std::decay_t<decltype(h)>, std::monostate>) {
                return nullptr;
            } else {
                return h.get();
            }
        },
        handle);
}

// Health checks by handle: true unless the test set another answer; a held handle answers only when the
// test releases it.
class FakePings {
  public:
    struct Call {
        const void* handle;
        bool light;
    };

    // The returned function captures this, so the FakePings must outlive the manager that calls
    // it.
    std::function<QCoro::Task<bool>(SessionHandle, bool)> function() {
        return [this](SessionHandle handle, bool light) { return ping(std::move(handle), light); };
    }
    void answer(const SessionHandle& handle, bool alive) { answers_[handleAddress(handle)] = alive; }
    // A null promise marks the handle as held with no check waiting yet; ping puts the real
    // promise in its place when a check arrives.
    void hold(const SessionHandle& handle) { held_[handleAddress(handle)] = nullptr; }
    // Needs a check already waiting: at throws for a handle that is not held, and the assertion
    // fails for one held but not yet asked. Once the entry is erased, later checks of the handle
    // use answers_ again.
    void release(const SessionHandle& handle, bool alive) {
        auto& promise = held_.at(handleAddress(handle));
        ASSERT_TRUE(promise) << "no check waits on this handle";
        promise->addResult(alive);
        promise->finish();
        held_.erase(handleAddress(handle));
    }
    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

  private:
    QCoro::Task<bool> ping(SessionHandle handle, bool light) {
        const void* address = handleAddress(handle);
        // Recorded before any suspension. A QCoro task starts running when it is called, so tests
        // can read calls() right after a probe without running the event loop.
        calls_.push_back({address, light});
        if (auto it = held_.find(address); it != held_.end()) {
            // One promise per handle: a second check of a handle still held would replace the
            // promise that the first one waits on, so a test lets only one check at a time reach
            // it.
            it->second = std::make_shared<QPromise<bool>>();
            it->second->start();
            // Taken into a local before suspending, because release erases the map entry and the
            // iterator must not be used after the wait.
            QFuture<bool> answer = it->second->future();
            const bool alive = co_await answer;
            co_return alive;
        }
        auto it = answers_.find(address);
        // A handle without an entry counts as alive; an entry of false makes the check fail.
        co_return it == answers_.end() || it->second;
    }

    std::map<const void*, bool> answers_;
    std::map<const void*, std::shared_ptr<QPromise<bool>>> held_;
    std::vector<Call> calls_;
};

// An SFTP handle without a connection: disposing it only marks it closed, which the tests read.
SessionHandle sftpHandle() { return std::make_shared<SftpSessionHandle>(nullptr, nullptr); }

// A terminal without a shell, for its scroll-back limit.
std::shared_ptr<SshTerminalHandle> terminalHandle() {
    // With no shell the handle reports itself as closed by the remote side from the start, so a
    // session holding it counts as ended and its health check answers false.
    return std::make_shared<SshTerminalHandle>(nullptr, QStringLiteral("SHA256:test"), QStringLiteral("h"), 1000, 22,
                                               nullptr, QStringLiteral("u"));
}

// For SFTP handles only: std::get throws std::bad_variant_access on any other kind, the empty
// handle included.
bool isClosed(const SessionHandle& handle) { return std::get<std::shared_ptr<SftpSessionHandle>>(handle)->isClosed(); }

Asset asset(const QString& id) {
    Asset a;
    a.id = id;
    a.name = id;
    a.type = AssetType::host;
    return a;
}

class SessionManagerTest : public ::testing::Test {
  protected:
    // Counts each emission of changed. Tests compare the counter before and after a step, because
    // their own setup through the manager raises it too.
    SessionManagerTest() {
        QObject::connect(&manager, &SessionManager::changed, [this] { ++notifications; });
    }

    std::shared_ptr<const LiveSession> open(const QString& assetId, SessionKind kind = SessionKind::sftp) {
        return manager.open(asset(assetId), kind);
    }
    // An open session with a handle, ready.
    std::shared_ptr<const LiveSession> ready(const QString& assetId, SessionHandle handle = sftpHandle()) {
        // Opening also activates, so the session made last is the active one until a test
        // activates another. The default argument is evaluated on each call, which gives each
        // session a handle of its own.
        auto s = open(assetId);
        manager.setStatus(s->id, LiveSessionStatus::ready, std::nullopt, std::move(handle));
        return s;
    }
    QStringList ids() const {
        QStringList out;
        for (const auto& s : manager.sessions()) out.append(s->id);
        return out;
    }
    QStringList assetIds() const {
        QStringList out;
        for (const auto& s : manager.sessions()) out.append(s->asset.id);
        return out;
    }
    // Runs the event loop until the checks a pending answer resumed have finished.
    static void settle() { drainEvents(); }

    // The clock and the pings are declared before the manager because its options are built from
    // them; members are destroyed in reverse order, so both also outlive it.
    std::shared_ptr<FakeSessionClock> clock = std::make_shared<FakeSessionClock>();
    FakePings pings;
    SessionManager manager{SessionManagerOptions{clock, pings.function()}};
    int notifications = 0;
};

TEST_F(SessionManagerTest, TwelveSessionsAreTheLimitButAReusableOneIsStillHandedBack) {
    // The asset ids must differ: a repeated id of the same kind would hand back the connecting
    // session and leave the count short of twelve.
    for (int i = 0; i < 12; ++i) open(QStringLiteral("a%1").arg(i));
    // Makes a4 ready while a2 stays connecting, so the loop below covers both states in which a
    // session is reused.
    manager.setStatus(manager.sessions()[4]->id, LiveSessionStatus::ready, std::nullopt, sftpHandle());
    const QStringList before = ids();

    try {
        open(QStringLiteral("new"));
        FAIL() << "a thirteenth session was opened";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Bad state: 会话过多（最多 12 个），请先关闭不用的标签"));
    }
    EXPECT_EQ(ids(), before);

    // Connecting and ready sessions of the same asset and kind come back, activated.
    for (const QString& assetId : {QStringLiteral("a2"), QStringLiteral("a4")}) {
        // Handing back a session counts as one navigation, while the unchanged list of ids shows
        // that no tab was added or moved.
        const int counter = manager.navigationCounter();
        auto again = open(assetId);
        EXPECT_EQ(again->asset.id, assetId);
        EXPECT_EQ(manager.activeId(), again->id);
        EXPECT_EQ(manager.navigationCounter(), counter + 1);
        EXPECT_EQ(ids(), before);
    }
    // Another kind on the same asset is another session, and over the limit.
    EXPECT_THROW(open(QStringLiteral("a4"), SessionKind::ssh), StateError);
}

TEST_F(SessionManagerTest, AFailedSessionOfTheSameAssetAndKindMakesWayForANewOne) {
    // Eleven SFTP sessions, a0 to a10, so index 3 is a3; the SSH session on the same asset then
    // fills the twelfth place.
    for (int i = 0; i < 11; ++i) open(QStringLiteral("a%1").arg(i));
    auto failed = manager.sessions()[3];
    auto otherKind = open(QStringLiteral("a3"), SessionKind::ssh);  // the twelfth
    const SessionHandle handle = sftpHandle();
    // The failed session is given a handle so that the test can see it disposed when the session
    // makes way.
    manager.setStatus(failed->id, LiveSessionStatus::error, QStringLiteral("boom"), handle);
    manager.setStatus(otherKind->id, LiveSessionStatus::error, QStringLiteral("boom"));

    // Full, yet the failed session is closed first and its place taken.
    auto fresh = open(QStringLiteral("a3"));
    // The count stays at twelve because the old session is closed before the limit is applied; in
    // the other order this open would throw as a thirteenth.
    EXPECT_NE(fresh->id, failed->id);
    EXPECT_EQ(fresh->status, LiveSessionStatus::connecting);
    EXPECT_EQ(failed->status, LiveSessionStatus::closed);
    EXPECT_TRUE(isEmptySessionHandle(failed->handle));
    EXPECT_TRUE(isClosed(handle));
    EXPECT_EQ(manager.sessions().size(), 12);
    EXPECT_EQ(manager.sessions().last()->id, fresh->id);
    // The failed session of the other kind stays.
    EXPECT_EQ(manager.find(otherKind->id), otherKind);
}

// A session whose handle has ended (the shell exited, the handle closed) is opened anew: the new session takes
// the tab after it, and the ended one, still readable meanwhile, goes once the new one is ready.
TEST_F(SessionManagerTest, AnEndedSessionIsOpenedAnewAndGoesOnceTheNewOneIsReady) {
    // Kept in a variable so the test can end the handle directly, behind the manager's back: the
    // session's status then stays ready although its handle is finished.
    const SessionHandle endedHandle = sftpHandle();
    auto ended = ready(QStringLiteral("web"), endedHandle);
    auto other = ready(QStringLiteral("x"));
    std::get<std::shared_ptr<SftpSessionHandle>>(endedHandle)->dispose();
    ASSERT_TRUE(isEndedSessionHandle(ended->handle));
    EXPECT_EQ(manager.findReusable(QStringLiteral("web"), SessionKind::sftp), nullptr);

    auto fresh = open(QStringLiteral("web"));
    EXPECT_NE(fresh->id, ended->id);
    EXPECT_EQ(fresh->status, LiveSessionStatus::connecting);
    EXPECT_EQ(manager.activeId(), fresh->id);
    // The new session is inserted right after the ended one and not appended, so x keeps its place
    // to the right of both.
    EXPECT_EQ(ids(), QStringList({ended->id, fresh->id, other->id}));
    EXPECT_EQ(ended->status, LiveSessionStatus::ready) << "the old screen stays while the new one connects";
    // Opened again while it connects: the connecting one is handed back.
    EXPECT_EQ(open(QStringLiteral("web")), fresh);

    // Becoming ready is what removes the ended session. The new tab then stands where the old one
    // was, still to the left of x.
    manager.setStatus(fresh->id, LiveSessionStatus::ready, std::nullopt, sftpHandle());
    EXPECT_EQ(manager.find(ended->id), nullptr);
    EXPECT_EQ(ended->status, LiveSessionStatus::closed);
    EXPECT_EQ(ids(), QStringList({fresh->id, other->id}));

    // A new session that fails leaves the ended one in place.
    const SessionHandle secondHandle = sftpHandle();
    // The same start with a second asset, but here the replacement fails, so the ended session and
    // what it shows must survive.
    auto again = ready(QStringLiteral("db"), secondHandle);
    std::get<std::shared_ptr<SftpSessionHandle>>(secondHandle)->dispose();
    auto failing = open(QStringLiteral("db"));
    manager.setStatus(failing->id, LiveSessionStatus::error, QStringLiteral("refused"));
    EXPECT_EQ(manager.find(again->id), again);
    // The health check of an ended session marks no failure.
    pings.answer(again->handle, false);
    // The failing replacement was opened last and is active, so again is among the inactive
    // sessions the idle round looks at. A false answer must not turn its ready status into an
    // error.
    clock->advance(SessionManager::idleProbeInterval);
    settle();
    EXPECT_EQ(again->status, LiveSessionStatus::ready);

    // A terminal whose shell has gone has ended as well.
    auto terminal = ready(QStringLiteral("t"), terminalHandle());
    // The session was opened as SFTP but holds a terminal handle: whether it has ended is judged
    // by the handle, while findReusable looks it up by the kind it was opened with.
    EXPECT_TRUE(isEndedSessionHandle(terminal->handle));
    EXPECT_EQ(manager.findReusable(QStringLiteral("t"), SessionKind::sftp), nullptr);
}

TEST_F(SessionManagerTest, ClosingTheActiveTabActivatesTheRightmostAndTheLastLeavesNone) {
    auto a = ready(QStringLiteral("a"));
    auto b = ready(QStringLiteral("b"));
    auto c = ready(QStringLiteral("c"));
    // Makes the middle tab active, so that its close has a neighbour on either side to choose from
    // and the test can tell that the rightmost, c, is taken.
    manager.activate(b->id);
    const int counter = manager.navigationCounter();

    manager.close(b->id);
    EXPECT_EQ(manager.activeId(), c->id);
    EXPECT_EQ(manager.hotIds().value(0), c->id);
    EXPECT_FALSE(manager.hotIds().contains(b->id));
    // The manager picks the next tab itself here, and that does not count as a navigation as an
    // activate or open does.
    EXPECT_EQ(manager.navigationCounter(), counter);
    EXPECT_EQ(b->status, LiveSessionStatus::closed);

    // Closing a tab that is not active leaves the active one.
    manager.close(a->id);
    EXPECT_EQ(manager.activeId(), c->id);

    EXPECT_TRUE(manager.isIdleProbeRunning());
    manager.close(c->id);
    EXPECT_TRUE(manager.activeId().isNull());
    EXPECT_TRUE(manager.sessions().isEmpty());
    // The idle timer runs only while there are sessions; the long advance below confirms that no
    // check is left behind by the closed ones.
    EXPECT_FALSE(manager.isIdleProbeRunning());
    pings.clearCalls();
    clock->advance(10min);
    EXPECT_TRUE(pings.calls().empty());
}

TEST_F(SessionManagerTest, TheHotListKeepsTheThreeLatestActivations) {
    auto a = open(QStringLiteral("a"));
    auto b = open(QStringLiteral("b"));
    auto c = open(QStringLiteral("c"));
    auto d = open(QStringLiteral("d"));
    for (const auto& s : {a, b, c, d}) manager.activate(s->id);

    // Newest first. Activating a, b, c and d in that order pushes a out, since the list holds
    // three.
    EXPECT_EQ(manager.hotIds(), (QStringList{d->id, c->id, b->id}));
    EXPECT_FALSE(manager.keepAliveUi(a->id));
    EXPECT_TRUE(manager.keepAliveUi(b->id));
    EXPECT_TRUE(manager.keepAliveUi(d->id));

    manager.activate(c->id);  // moves to the front, nothing drops out
    EXPECT_EQ(manager.hotIds(), (QStringList{c->id, d->id, b->id}));
    manager.activate(a->id);
    EXPECT_TRUE(manager.keepAliveUi(a->id));
    // From c, d, b the activation of a puts it in front and drops the last, b, which gives a, c,
    // d.
    EXPECT_EQ(manager.hotIds(), (QStringList{a->id, c->id, d->id}));
    EXPECT_FALSE(manager.keepAliveUi(b->id));
}

TEST_F(SessionManagerTest, AFailedSessionClosesAfterFiveMinutesUnlessItsStatusChangedMeanwhile) {
    auto stays = open(QStringLiteral("a"));
    auto recovers = open(QStringLiteral("b"));
    auto failsAgain = open(QStringLiteral("c"));
    // 10:00
    manager.setStatus(stays->id, LiveSessionStatus::error, QStringLiteral("x"));
    // All three fail at 10:00 and would close at 10:05. The steps below change two of them before
    // then: b recovers at 10:01, and c fails again at 10:02.
    manager.setStatus(recovers->id, LiveSessionStatus::error, QStringLiteral("x"));
    manager.setStatus(failsAgain->id, LiveSessionStatus::error, QStringLiteral("x"));
    clock->advance(1min);
    manager.setStatus(recovers->id, LiveSessionStatus::ready, std::nullopt, sftpHandle());
    clock->advance(1min);
    manager.setStatus(failsAgain->id, LiveSessionStatus::error, QStringLiteral("y"));  // 10:02, a new linger

    // Stops one millisecond before 10:05, when all three sessions must still be there; the next
    // millisecond closes only the one left untouched.
    clock->advance(3min - 1ms);
    EXPECT_EQ(manager.sessions().size(), 3);
    clock->advance(1ms);  // 10:05
    EXPECT_EQ(stays->status, LiveSessionStatus::closed);
    EXPECT_EQ(assetIds(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    // The second failure of c restarted its five minutes, so it goes at 10:02 + 5 = 10:07 and not
    // at 10:05.
    clock->advance(2min);  // 10:07
    EXPECT_EQ(assetIds(), (QStringList{QStringLiteral("b")}));
    // Long past any linger, so a close left over from the failure of b at 10:00 would have shown
    // by now.
    clock->advance(1h);
    EXPECT_EQ(recovers->status, LiveSessionStatus::ready);
}

TEST_F(SessionManagerTest, TheIdleProbeSkipsTheActiveSessionWhichIsCheckedTwoSecondsAfterEachActivation) {
    auto a = ready(QStringLiteral("a"));
    auto b = ready(QStringLiteral("b"));
    auto connecting = open(QStringLiteral("c"));
    auto d = ready(QStringLiteral("d"));  // active
    pings.clearCalls();

    // One whole interval gives exactly one round. It leaves out d, which is active, and c, which
    // is still connecting.
    clock->advance(SessionManager::idleProbeInterval);
    // Light checks of the ready sessions that are not active, in tab order.
    ASSERT_EQ(pings.calls().size(), 2u);
    EXPECT_EQ(pings.calls()[0].handle, handleAddress(a->handle));
    EXPECT_EQ(pings.calls()[1].handle, handleAddress(b->handle));
    EXPECT_TRUE(pings.calls()[0].light && pings.calls()[1].light);

    // No check follows an open; one follows each activation, 2 s later, of the session still active then.
    pings.clearCalls();
    manager.activate(a->id);
    // The check is due at exactly activationCheckDelay, so there must be none one millisecond
    // earlier and a single one at the delay itself.
    clock->advance(SessionManager::activationCheckDelay - 1ms);
    EXPECT_TRUE(pings.calls().empty());
    clock->advance(1ms);
    ASSERT_EQ(pings.calls().size(), 1u);
    EXPECT_EQ(pings.calls()[0].handle, handleAddress(a->handle));
    EXPECT_FALSE(pings.calls()[0].light);

    pings.clearCalls();
    // The check for b would fall 2 s after this, but d is activated after 1 s. Advancing 2 s more
    // passes the time for b and lands on the check for d, so only d is asked.
    manager.activate(b->id);
    clock->advance(1s);
    manager.activate(d->id);
    clock->advance(2s);
    ASSERT_EQ(pings.calls().size(), 1u);
    EXPECT_EQ(pings.calls()[0].handle, handleAddress(d->handle));

    // The next round leaves out d, now active, and still the connecting one.
    pings.clearCalls();
    clock->advance(SessionManager::idleProbeInterval);
    for (const auto& call : pings.calls()) {
        EXPECT_NE(call.handle, handleAddress(d->handle));
        // A null address would be the empty handle of the connecting session, which must not be
        // checked.
        EXPECT_NE(call.handle, nullptr);
    }
    EXPECT_EQ(pings.calls().size(), 2u);
    EXPECT_EQ(connecting->status, LiveSessionStatus::connecting);
}

TEST_F(SessionManagerTest, AFailedCheckMarksTheSessionDisconnectedAndStartsItsClose) {
    auto a = ready(QStringLiteral("a"));
    auto b = ready(QStringLiteral("b"));
    // Of the two, b was opened last and is active, so the idle round reaches a. The fake answers
    // without suspending, and the status has therefore changed by the time advance returns.
    pings.answer(a->handle, false);
    clock->advance(SessionManager::idleProbeInterval);
    EXPECT_EQ(a->status, LiveSessionStatus::error);
    EXPECT_EQ(a->error, QStringLiteral("连接已断开"));
    EXPECT_EQ(b->status, LiveSessionStatus::ready);
    // The linger starts at the failed check, which ran at the present time of the clock, so
    // advancing by exactly errorLinger reaches the close.
    clock->advance(SessionManager::errorLinger);
    EXPECT_EQ(manager.find(a->id), nullptr);
}

TEST_F(SessionManagerTest, ALateAnswerMarksNothingOnASessionThatWasClosedOrGotAnotherHandle) {
    auto closed = ready(QStringLiteral("a"));
    auto replaced = ready(QStringLiteral("b"));
    const SessionHandle first = replaced->handle;
    // Held before the probes start, because ping looks for a held handle at the moment it is
    // called.
    pings.hold(closed->handle);
    pings.hold(first);
    // A copy, since close empties the handle of the session and release needs the address to find
    // the waiting check.
    const SessionHandle closedHandle = closed->handle;

    auto checkingClosed = manager.probeSession(closed->id);
    auto checkingReplaced = manager.probeSession(replaced->id);
    // A second check of a session being checked returns at once.
    auto again = manager.probeSession(closed->id);
    // Two calls for three probes: the repeated probe of the first session did not reach the health
    // check.
    EXPECT_EQ(pings.calls().size(), 2u);

    manager.close(closed->id);
    manager.setStatus(replaced->id, LiveSessionStatus::ready, std::nullopt, sftpHandle());
    EXPECT_TRUE(isClosed(first));  // the replaced handle is disposed
    // Read after the close and the status update, which notify on their own, so that any later
    // change could only come from the late answers.
    const int before = notifications;
    // Both answers say the connection is dead. Applied to the sessions, they would mark an error;
    // the manager must see that one is closed and the other now has a different handle.
    pings.release(closedHandle, false);
    pings.release(first, false);
    settle();

    EXPECT_EQ(notifications, before);
    EXPECT_EQ(closed->status, LiveSessionStatus::closed);
    EXPECT_EQ(replaced->status, LiveSessionStatus::ready);
    EXPECT_FALSE(replaced->error.has_value());
}

TEST_F(SessionManagerTest, StatusUpdatesDisposeTheHandlesNobodyHoldsAnyMore) {
    // A connect that completes after its session went: its handle is not left open.
    const SessionHandle late = sftpHandle();
    // No session has this id, so nobody would own the handle. The manager disposes it and sends no
    // notification.
    manager.setStatus(QStringLiteral("gone"), LiveSessionStatus::ready, std::nullopt, late);
    EXPECT_TRUE(isClosed(late));
    EXPECT_EQ(notifications, 0);

    auto s = ready(QStringLiteral("a"));
    const SessionHandle first = s->handle;
    // The same handle again is kept; another one replaces and disposes it.
    manager.setStatus(s->id, LiveSessionStatus::ready, std::nullopt, first);
    EXPECT_FALSE(isClosed(first));
    // A status without handle keeps the handle and clears the error.
    manager.setStatus(s->id, LiveSessionStatus::error, QStringLiteral("x"));
    manager.setStatus(s->id, LiveSessionStatus::ready);
    EXPECT_FALSE(s->error.has_value());
    // Neither the error nor the return to ready carried a handle, so the first one must still be
    // in place and open.
    EXPECT_EQ(handleAddress(s->handle), handleAddress(first));
    const SessionHandle second = sftpHandle();
    manager.setStatus(s->id, LiveSessionStatus::ready, std::nullopt, second);
    EXPECT_TRUE(isClosed(first));
    EXPECT_FALSE(isClosed(second));

    // Closing disposes the handle in use and empties the one in the session. The session object
    // itself stays readable because the test shares its ownership.
    manager.close(s->id);
    EXPECT_TRUE(isClosed(second));
    EXPECT_TRUE(isEmptySessionHandle(s->handle));
}

TEST_F(SessionManagerTest, TerminalScrollBackFollowsTheNumberOfOpenSessions) {
    // Kept under its own type, so the limit of its terminal can be read after the manager has
    // taken a copy as a SessionHandle.
    auto first = terminalHandle();
    ready(QStringLiteral("a"), first);
    EXPECT_EQ(first->terminal().maxScrollbackLines(), 5000);
    auto second = terminalHandle();
    auto b = ready(QStringLiteral("b"), second);
    EXPECT_EQ(first->terminal().maxScrollbackLines(), 5000);

    // The third session has no terminal and is only connecting, yet it counts: going from two to
    // three lowers the limit of the terminals already open from 5000 to 3500.
    auto c = open(QStringLiteral("c"));
    EXPECT_EQ(first->terminal().maxScrollbackLines(), 3500);
    EXPECT_EQ(second->terminal().maxScrollbackLines(), 3500);
    // A terminal stored now gets the budget of the current count.
    auto third = terminalHandle();
    manager.setStatus(c->id, LiveSessionStatus::ready, std::nullopt, third);
    EXPECT_EQ(third->terminal().maxScrollbackLines(), 3500);

    // Back to two sessions, so the limit rises again for both terminals that remain, including the
    // one stored under the lower limit.
    manager.close(b->id);
    EXPECT_EQ(first->terminal().maxScrollbackLines(), 5000);
    EXPECT_EQ(third->terminal().maxScrollbackLines(), 5000);

    // The counts stand at the edges of the steps: up to 2, 3 to 4, 5 to 8, and 9 or more. 13 lies
    // above the session limit and keeps the lowest value.
    const std::vector<std::pair<int, int>> table{{0, 5000}, {1, 5000}, {2, 5000}, {3, 3500},  {4, 3500},
                                                 {5, 2200}, {8, 2200}, {9, 1200}, {12, 1200}, {13, 1200}};
    for (const auto& [count, lines] : table) {
        EXPECT_EQ(SessionManager::scrollbackLinesFor(count), lines) << count << " sessions";
    }
}

TEST_F(SessionManagerTest, EachChangeNotifiesOnceAndUnknownIdsNotAtAll) {
    auto a = open(QStringLiteral("a"));
    auto b = open(QStringLiteral("b"));
    auto c = open(QStringLiteral("c"));
    struct Case {
        const char* operation;
        std::function<void()> run;
        int notifications;
    };
    // The cases run in this order and build on each other. With d added, b failed and reopened,
    // and c closed, three sessions are left for closeAll, one notification for each; the second
    // closeAll finds none.
    const std::vector<Case> cases{
        {"open", [&] { open(QStringLiteral("d")); }, 1},
        {"open of a connecting session", [&] { open(QStringLiteral("a")); }, 1},
        {"activate", [&] { manager.activate(b->id); }, 1},
        {"activate unknown", [&] { manager.activate(QStringLiteral("nope")); }, 0},
        {"setStatus", [&] { manager.setStatus(b->id, LiveSessionStatus::error, QStringLiteral("x")); }, 1},
        {"setStatus unknown", [&] { manager.setStatus(QStringLiteral("nope"), LiveSessionStatus::ready); }, 0},
        {"open after a failure (close, open)", [&] { open(QStringLiteral("b")); }, 2},
        {"close", [&] { manager.close(c->id); }, 1},
        {"close unknown", [&] { manager.close(c->id); }, 0},
        {"closeAll of three", [&] { manager.closeAll(); }, 3},
        {"closeAll of none", [&] { manager.closeAll(); }, 0},
    };
    for (const Case& k : cases) {
        // Each case is measured on its own, so the opens above and the earlier cases do not enter
        // into its count.
        const int before = notifications;
        k.run();
        EXPECT_EQ(notifications - before, k.notifications) << k.operation;
    }
}

TEST_F(SessionManagerTest, DisposeClosesEverythingStopsTheTimersAndNotifiesNoMore) {
    auto a = ready(QStringLiteral("a"));
    auto failed = open(QStringLiteral("b"));
    manager.setStatus(failed->id, LiveSessionStatus::error, QStringLiteral("x"));
    // Leaves three timers that dispose has to stop: the idle probe, the linger of the failed
    // session, and the check that follows this activation.
    manager.activate(a->id);
    const SessionHandle handle = a->handle;
    const int before = notifications;

    manager.dispose();
    EXPECT_TRUE(manager.sessions().isEmpty());
    EXPECT_TRUE(isClosed(handle));
    // Unlike closeAll, which notifies for each session, dispose closes them silently.
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(clock->pendingTimers(), 0);
    EXPECT_THROW(open(QStringLiteral("c")), StateError);
    // A connect that ends after the dispose still has its handle released.
    const SessionHandle late = sftpHandle();
    // The session of this id went with the dispose, so the handle is not stored but closed, as for
    // any unknown id.
    manager.setStatus(a->id, LiveSessionStatus::ready, std::nullopt, late);
    EXPECT_TRUE(isClosed(late));
}

TEST(SessionHandlePing, AnswersByKindOfHandle) {
    auto sftp = std::make_shared<SftpSessionHandle>(nullptr, nullptr);
    // An SFTP handle answers by whether it is closed, so one without a connection still counts as
    // alive until it is disposed.
    EXPECT_TRUE(await(pingSessionHandle(sftp, false)));
    sftp->dispose();
    EXPECT_FALSE(await(pingSessionHandle(sftp, false)));

    // A terminal whose shell has gone answers false, and so does a disposed one.
    auto noShell = terminalHandle();
    // Confirms the starting point, so that the false answer below comes from the closed shell.
    ASSERT_TRUE(noShell->isRemoteClosed());
    EXPECT_FALSE(await(pingSessionHandle(noShell, true)));

    // An empty handle has nothing to ask and counts as alive, so a check of it cannot mark a
    // session as disconnected.
    EXPECT_TRUE(await(pingSessionHandle(SessionHandle{}, false)));
}

}  // namespace
}  // namespace virel::test
