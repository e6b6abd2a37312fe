// The host-metrics panel on a live SSH session of the test sshd, with samples from a stand-in source that the
// test answers, and its timer fired by the test.

#include "app/features/ssh/host_metrics_panel.h"
#include "app/features/ssh/host_metrics_panel_disk_bar.h"
#include "app/features/ssh/host_metrics_panel_header.h"
#include "app/features/ssh/host_metrics_panel_process_table.h"
#include "app/features/ssh/host_metrics_panel_ring.h"
#include "app/features/ssh/host_metrics_panel_sample_view.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include <QPromise>

#include <deque>

namespace virel::test {
namespace {

using design::VirelAppearance;
using design::VirelColorRole;
using Body = HostMetricsPanel::Body;
using namespace std::chrono_literals;

using SampleOutcome = std::optional<HostMetrics>;

// Probes that wait until the test answers them, oldest first.
struct ProbeLog {
    // Counts runs of the source factory in makePanel, so a test can tell a new source from a
    // reused one.
    int sources = 0;
    // Counts started probes and is not lowered when one is answered, so an unchanged value after a
    // tick means the tick was skipped.
    int calls = 0;
    std::deque<std::shared_ptr<QPromise<SampleOutcome>>> pending;

    // The promise leaves the queue before it finishes, because finishing may let the panel start
    // another probe, which pushes to the same queue. An ASSERT here ends this helper, not the test
    // that called it.
    void answer(SampleOutcome outcome) {
        ASSERT_FALSE(pending.empty());
        auto promise = pending.front();
        pending.pop_front();
        promise->addResult(std::move(outcome));
        promise->finish();
        // The waiting coroutine may resume through the event loop, so draining it here lets a test
        // check the panel right after the call.
        drainEvents();
    }
    // Ends the oldest probe with an exception, which the future carries to the co_await in
    // collect() and from there to whoever awaits the task.
    void fail() {
        ASSERT_FALSE(pending.empty());
        auto promise = pending.front();
        pending.pop_front();
        promise->setException(
            std::make_exception_ptr(VirelException(QStringLiteral("late"), QStringLiteral("timeout"))));
        promise->finish();
        drainEvents();
    }
};

// The log is shared with the fixture, so a probe can still be answered after the panel and its
// source are gone.
class FakeSource : public HostMetricsSource {
  public:
    explicit FakeSource(std::shared_ptr<ProbeLog> log) : log_(std::move(log)) {}
    // Each call parks a started promise in the log and returns a task that stays suspended until
    // answer() or fail() finishes that promise.
    QCoro::Task<SampleOutcome> collect() override {
        auto promise = std::make_shared<QPromise<SampleOutcome>>();
        promise->start();
        log_->pending.push_back(promise);
        ++log_->calls;
        // The future is passed as a parameter because parameters are kept in the coroutine's
        // frame. A capture would live in the temporary lambda, which is gone before the answer
        // comes.
        return [](QFuture<SampleOutcome> answer) -> QCoro::Task<SampleOutcome> {
            co_return co_await answer;
        }(promise->future());
    }

  private:
    std::shared_ptr<ProbeLog> log_;
};

// Builds a full sample in which just the CPU share varies; the other figures are fixed so that
// tests can expect exact texts.
HostMetrics sampleWith(double cpuPercent) {
    HostMetrics m;
    // 12 days, 5 hours and 90 seconds: the view is expected to show "12d 5h" and drop the rest.
    m.uptimeSeconds = 86400 * 12 + 3600 * 5 + 90;
    m.load1 = 0.5;
    m.load5 = 1.25;
    m.load15 = 2;
    // 8 GiB counted in KiB. With 2 GiB available, 6 of 8 GiB are in use, which is 75 %.
    m.memTotalKb = 8 * 1024 * 1024;
    m.memAvailableKb = 2 * 1024 * 1024;
    m.swapTotalKb = 2 * 1024 * 1024;
    // 1536 MiB free of 2048 MiB leaves 512 MiB in use, which is 25 %.
    m.swapFreeKb = 1536 * 1024;
    m.cpuPercent = cpuPercent;
    m.cpuMeasured = true;
    // Size, used, available: 75 %, 20 % and 95 % in use.
    m.disks = {{100LL << 30, 75LL << 30, 25LL << 30, QStringLiteral("/")},
               {500LL << 30, 100LL << 30, 400LL << 30, QStringLiteral("/mnt/my disk")},
               {10LL << 30, 19LL << 29, 1LL << 29, QStringLiteral("/var/log")}};
    // The names cover plain text, markup and control characters, and 12.26 checks rounding to one
    // decimal.
    m.processes = {{1234, 3.5, 12.26, QStringLiteral("postgres: checkpointer")},
                   {77, 0, 1.5, QStringLiteral("<b>x</b>")},
                   {9, 100, 0.1, QStringLiteral("evil\x1b]0;title\x07name")}};
    // A fixed time, so that "09:05:07" can be looked for in the detail texts.
    m.sampledAt = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7));
    return m;
}

// Joins a real SSH session with faked probes: the handle comes from the test server, while every
// sample comes from the log.
class HostMetricsPanelTest : public SshAdapterTest {
  protected:
    // Connects, opens a shell and wraps both in a handle. The fixture keeps a share of each handle
    // so that TearDown can dispose it even if the test has let go of it.
    std::shared_ptr<SshTerminalHandle> openHandle() {
        SshConnectionResult r = connectKeyUser();
        std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
        auto handle = std::make_shared<SshTerminalHandle>(r.client, r.fingerprint, env.host, 1000, env.port,
                                                          std::move(shell), env.keyUser);
        handles.push_back(handle);
        return handle;
    }

    // Returns a shown panel whose first probe already waits in the log if the handle is open, so a
    // test normally begins by answering it. The interval has no effect on timing here, as tests
    // fire the timer themselves.
    std::unique_ptr<HostMetricsPanel> makePanel(std::shared_ptr<SshTerminalHandle> handle,
                                                std::chrono::microseconds interval = 5s, int width = 320) {
        auto panel = std::make_unique<HostMetricsPanel>(
            std::move(handle), interval, [this] { ++closes; }, width, nullptr,
            [log = log](const std::shared_ptr<SshTerminalHandle>&) {
                // Panels made by one test share this log, so its counts run on across panels and
                // handles.
                ++log->sources;
                return std::make_unique<FakeSource>(log);
            });
        panel->resize(width, 760);
        panel->show();
        drainEvents();
        return panel;
    }

    // Stands for one elapsed interval without waiting for it. QTimer::timeout is a private signal,
    // so it is invoked by name. The timer must be running, which makes each call also a check that
    // polling has not stopped.
    static void fireTimer(HostMetricsPanel& panel) {
        ASSERT_TRUE(panel.pollTimer()->isActive());
        QMetaObject::invokeMethod(panel.pollTimer(), "timeout");
        drainEvents();
    }

    void TearDown() override {
        // Probes a test left waiting end before the fake's promises go (a dropped promise has no result).
        while (!log->pending.empty()) log->answer(std::nullopt);
        // The sessions are closed before the base class takes down what they were opened with.
        for (auto& handle : handles) handle->dispose();
        handles.clear();
        SshAdapterTest::TearDown();
    }

    design::ThemeController theme{VirelAppearance::dark};
    std::shared_ptr<ProbeLog> log = std::make_shared<ProbeLog>();
    std::vector<std::shared_ptr<SshTerminalHandle>> handles;
    // Raised by the panel's close callback, which captures the fixture; a panel must therefore not
    // outlive it.
    int closes = 0;
};

// Follows the body from loading to error to sample, and checks that the buttons are blocked
// whenever a probe is running.
TEST_F(HostMetricsPanelTest, FirstFailureOffersRetryAndASuccessReplacesIt) {
    auto panel = makePanel(openHandle());
    // One probe at once, with the refresh button turned into progress.
    EXPECT_EQ(log->calls, 1);
    EXPECT_EQ(panel->generation(), 1);
    EXPECT_TRUE(panel->isBusy());
    EXPECT_EQ(panel->body(), Body::loading);
    EXPECT_TRUE(panel->header()->refreshButton()->isBusy());
    EXPECT_FALSE(panel->header()->refreshButton()->isEnabled());
    // A firing during the probe is skipped.
    fireTimer(*panel);
    EXPECT_EQ(log->calls, 1);

    log->fail();
    EXPECT_EQ(panel->body(), Body::error);
    EXPECT_EQ(panel->errorLabel()->text(), QStringLiteral("采集失败"));
    EXPECT_EQ(panel->retryButton()->label(), QStringLiteral("重试"));
    EXPECT_TRUE(panel->retryButton()->isEnabled());
    EXPECT_FALSE(panel->isBusy());
    grabToPng(panel.get(), QStringLiteral("host_metrics_panel_failed"));

    panel->retryButton()->click();
    drainEvents();
    EXPECT_EQ(log->calls, 2);
    // Retry is disabled during its own probe, so a second click can't start another one beside it.
    EXPECT_FALSE(panel->retryButton()->isEnabled());
    log->answer(sampleWith(10));
    EXPECT_EQ(panel->body(), Body::sample);
    // The success must also clear the error text, since a sample and an error can stand side by
    // side, as the next test shows.
    EXPECT_FALSE(panel->error());
    EXPECT_FALSE(panel->isLoading());
}

// Once a sample is there, a failure sets the error but does not switch the body, so the last
// figures and their time stay readable.
TEST_F(HostMetricsPanelTest, AFailureAfterASampleKeepsItAndItsTime) {
    auto panel = makePanel(openHandle());
    log->answer(sampleWith(10));
    // All texts are saved, including the sample time, so a later comparison would notice even a
    // time that moved on without new figures.
    const QStringList before = panel->sampleView()->detailTexts();
    ASSERT_TRUE(before.contains(QStringLiteral("09:05:07")));
    fireTimer(*panel);
    ASSERT_EQ(log->calls, 2);
    log->fail();
    EXPECT_EQ(panel->body(), Body::sample);
    EXPECT_EQ(panel->error(), QStringLiteral("采集失败"));
    EXPECT_EQ(panel->sampleView()->detailTexts(), before);
    // A probe whose output held no sample leaves everything as it was.
    fireTimer(*panel);
    log->answer(std::nullopt);
    EXPECT_FALSE(panel->isBusy());
    EXPECT_EQ(panel->error(), QStringLiteral("采集失败"));
    EXPECT_EQ(panel->sampleView()->detailTexts(), before);
    // The refresh button runs a tick too.
    panel->header()->refreshButton()->click();
    drainEvents();
    // The first probe, two firings and this click make four.
    EXPECT_EQ(log->calls, 4);
}

// The number of timer starts is checked beside the interval, because a restart with an equal
// interval would put off the next tick without showing in interval().
TEST_F(HostMetricsPanelTest, IntervalChangesRestartTheTimer) {
    auto panel = makePanel(openHandle(), 5s);
    QTimer* timer = panel->pollTimer();
    EXPECT_EQ(timer->interval(), 5000);
    EXPECT_EQ(panel->timerStarts(), 1);
    panel->setInterval(std::chrono::seconds(5));
    EXPECT_EQ(panel->timerStarts(), 1);
    panel->setInterval(10s);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10000);
    EXPECT_EQ(panel->timerStarts(), 2);
    // Compared in microseconds: 10 s given another way is the same interval, 1 ms more is not.
    panel->setInterval(std::chrono::milliseconds(10000));
    EXPECT_EQ(panel->timerStarts(), 2);
    // 10001 ms is 10,001,000 µs against 10,000,000 µs, so this counts as a change and gives the
    // third start.
    panel->setInterval(10001ms);
    EXPECT_EQ(panel->timerStarts(), 3);
    // Nothing else polls: the restarts probed nothing.
    EXPECT_EQ(log->calls, 1);
}

// The log still holds the promise when the panel is destroyed, so the probe can finish with nobody
// left to show it.
TEST_F(HostMetricsPanelTest, ALateResultAfterTakeDownChangesNothing) {
    auto panel = makePanel(openHandle());
    ASSERT_EQ(log->pending.size(), 1u);
    panel.reset();
    // Resuming here must not reach into the destroyed panel. The count staying at 1 shows that no
    // further probe follows.
    log->answer(sampleWith(50));
    EXPECT_EQ(log->calls, 1);
}

// A change of handle makes a new source and drops the shown sample at once, but does not start a
// second probe beside the running one.
TEST_F(HostMetricsPanelTest, ANewHandleGetsANewCollectorWhileTheOldProbeFinishes) {
    auto panel = makePanel(openHandle());
    log->answer(sampleWith(10));
    fireTimer(*panel);  // a probe of the first handle in flight
    ASSERT_EQ(log->calls, 2);
    // Saved because the switch must leave it alone: were it raised, the running probe would look
    // outdated and its result could be dropped.
    const int generation = panel->generation();

    auto second = openHandle();
    panel->setHandle(second);
    EXPECT_EQ(log->sources, 2);
    EXPECT_EQ(panel->generation(), generation);
    EXPECT_FALSE(panel->sample());
    EXPECT_TRUE(panel->isLoading());
    EXPECT_EQ(log->calls, 2);  // the tick at once was skipped: a probe is in flight
    EXPECT_EQ(panel->body(), Body::loading);

    log->answer(sampleWith(20));  // the old probe's result is applied as usual
    ASSERT_TRUE(panel->sample());
    EXPECT_EQ(panel->sample()->cpuPercent, 20);
    // With the old probe finished nothing blocks the tick any more, so the count goes from 2 to 3.
    fireTimer(*panel);
    EXPECT_EQ(log->calls, 3);
    EXPECT_EQ(panel->handle(), second);
}

// The panel finds out about the closed session on its next tick, so the timer is fired once before
// the body is checked.
TEST_F(HostMetricsPanelTest, AClosedSessionShowsItsTextAndIsProbedNoMore) {
    auto handle = openHandle();
    auto panel = makePanel(handle);
    log->answer(sampleWith(10));
    handle->dispose();
    fireTimer(*panel);
    EXPECT_EQ(panel->body(), Body::closed);
    EXPECT_EQ(log->calls, 1);
    // The timer still runs after the session has closed, as fireTimer() requires, yet its ticks
    // and the refresh button start no probe.
    fireTimer(*panel);
    EXPECT_EQ(log->calls, 1);
    panel->header()->refreshButton()->click();
    drainEvents();
    EXPECT_EQ(log->calls, 1);
    grabToPng(panel.get(), QStringLiteral("host_metrics_panel_closed"));

    // The close button hands over to the screen.
    panel->header()->closeButton()->click();
    drainEvents();
    EXPECT_EQ(closes, 1);
}

// Takes one sample through rings, texts, disk bars and process table, then sends further samples
// for single edge cases.
TEST_F(HostMetricsPanelTest, SampleViewFiguresColoursAndServerText) {
    auto panel = makePanel(openHandle(), 5s, 320);
    log->answer(sampleWith(75));
    HostMetricsSampleView* view = panel->sampleView();
    EXPECT_EQ(view->cpuRing()->centreText(), QStringLiteral("75%"));
    // 75 % is already amber, and 90 % further down is danger. The swap ring at 25 % keeps the
    // success colour.
    EXPECT_EQ(view->cpuRing()->colorRole(), VirelColorRole::amber);
    EXPECT_EQ(view->cpuRing()->diameter(), 68);
    EXPECT_EQ(view->memoryRing()->centreText(), QStringLiteral("75%"));
    EXPECT_EQ(view->swapRing()->centreText(), QStringLiteral("25%"));
    EXPECT_EQ(view->swapRing()->colorRole(), VirelColorRole::success);
    const QStringList texts = view->detailTexts();
    for (const char* expected : {"负载", "0.50 / 1.25 / 2.00", "运行", "12d 5h", "内存  6.0G / 8.0G",
                                 "交换  512M / 2.0G", "磁盘", "进程", "09:05:07"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    }
    const QList<HostMetricsDiskBar*> bars = view->diskBars();
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[0]->barColorRole(), VirelColorRole::amber);  // 75 %
    EXPECT_EQ(bars[0]->percentageText(), QStringLiteral("75%"));
    // One decimal below 100 and none from there on, hence "75.0G" beside "100G", and "512M" for
    // the swap.
    EXPECT_EQ(bars[0]->amountsText(), QStringLiteral("75.0G / 100G"));
    EXPECT_EQ(bars[1]->barColorRole(), VirelColorRole::accent);  // 20 %
    EXPECT_EQ(bars[1]->mountText(), QStringLiteral("/mnt/my disk"));
    EXPECT_EQ(bars[2]->barColorRole(), VirelColorRole::danger);  // 95 %
    ASSERT_TRUE(view->processTable());
    const QList<QStringList> rows = view->processTable()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QStringList{"1234", "postgres: checkpointer", "3.5", "12.3"}));
    EXPECT_EQ(rows[1][1], QStringLiteral("<b>x</b>"));
    // The escape and bell characters each become U+FFFD, so a process name sent by the server
    // can't bring control characters into the table. Markup, as in the row above, stays literal
    // text.
    EXPECT_EQ(rows[2][1], QStringLiteral("evil\uFFFD]0;title\uFFFDname"));
    EXPECT_EQ(rows[2][2], QStringLiteral("100.0"));

    // The ring repaints only for a change it draws.
    drainEvents();
    // Read after draining, so that repaints still owed for the first sample are not counted
    // against the second.
    const int repaints = view->cpuRing()->repaints();
    fireTimer(*panel);
    log->answer(sampleWith(75));
    drainEvents();
    EXPECT_EQ(view->cpuRing()->repaints(), repaints);
    fireTimer(*panel);
    log->answer(sampleWith(90));
    EXPECT_EQ(view->cpuRing()->colorRole(), VirelColorRole::danger);

    // A sample with nothing to measure the CPU against (the first of a collector) shows no figure, not "0%".
    HostMetrics first = sampleWith(0);
    // The value is 0 in this sample and in the next one; just this flag separates "not measured"
    // from a measured "0%".
    first.cpuMeasured = false;
    fireTimer(*panel);
    log->answer(first);
    EXPECT_EQ(view->cpuRing()->centreText(), QStringLiteral("—"));
    EXPECT_EQ(view->cpuRing()->value(), 0);
    fireTimer(*panel);
    log->answer(sampleWith(0));
    EXPECT_EQ(view->cpuRing()->centreText(), QStringLiteral("0%"));

    // A disk with reserved blocks: its share is of what users may fill, as df shows it.
    HostMetrics reserved = sampleWith(10);
    // 95 GiB used and 0 available give 95 / (95 + 0) = 100 %. Dividing by the size of 100 GiB
    // would give 95 %.
    reserved.disks = {{100LL << 30, 95LL << 30, 0, QStringLiteral("/srv")}};
    fireTimer(*panel);
    log->answer(reserved);
    ASSERT_EQ(view->diskBars().size(), 1);
    EXPECT_EQ(view->diskBars()[0]->percentageText(), QStringLiteral("100%"));
}

// A server may report none of these. The missing parts show a dash or are left out, at the narrow
// width, where the rings are 58 wide instead of 68.
TEST_F(HostMetricsPanelTest, NoSwapNoFilesystemsNoProcesses) {
    auto panel = makePanel(openHandle(), 5s, 260);
    HostMetrics bare = sampleWith(0);
    bare.swapTotalKb = 0;
    bare.swapFreeKb = 0;
    bare.memAvailableKb = 0;
    // 1 GiB free with no available amount given: 8 - 1 = 7 GiB count as used.
    bare.memFreeKb = 1024 * 1024;
    bare.disks.clear();
    bare.processes.clear();
    log->answer(bare);
    HostMetricsSampleView* view = panel->sampleView();
    EXPECT_EQ(view->cpuRing()->diameter(), 58);
    EXPECT_EQ(view->swapRing()->centreText(), QStringLiteral("—"));
    EXPECT_EQ(view->swapRing()->value(), 0);
    const QStringList texts = view->detailTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("内存  7.0G / 8.0G")));  // the free amount counts as available
    for (const QString& text : texts) EXPECT_FALSE(text.startsWith(QStringLiteral("交换"))) << text.toStdString();
    // Counts entries that are exactly a dash, not texts that contain one.
    EXPECT_EQ(texts.count(QStringLiteral("—")), 2);
    EXPECT_TRUE(view->diskBars().isEmpty());
    // Without processes there is no table at all, so callers of processTable() must expect null.
    EXPECT_FALSE(view->processTable());
}

// Grabs to look at: every palette at the three widths, with the levels and the edge cases on screen.
TEST_F(HostMetricsPanelTest, Grabs) {
    // One session serves all nine panels. Each panel goes at the end of its round, after its probe
    // has been answered.
    auto handle = openHandle();
    const std::pair<VirelAppearance, const char*> appearances[] = {
        {VirelAppearance::dark, "dark"}, {VirelAppearance::soft, "soft"}, {VirelAppearance::light, "light"}};
    for (const auto& [appearance, name] : appearances) {
        theme.setAppearance(appearance, false);
        for (int width : {320, 360, 260}) {
            auto panel = makePanel(handle, 5s, width);
            // The middle width shows the danger level and the others amber, so both appear in
            // every palette.
            HostMetrics m = sampleWith(width == 360 ? 90 : 75);
            if (width == 260) {
                m.swapTotalKb = 0;
                m.disks.clear();
                m.processes.clear();
            }
            log->answer(m);
            EXPECT_FALSE(
                grabToPng(panel.get(), QStringLiteral("host_metrics_panel_%1_%2").arg(QLatin1String(name)).arg(width))
                    .isEmpty());
        }
    }
}

}  // namespace
}  // namespace virel::test
