// The frame clock on a time line the test moves: one frame however many requests, and never two closer than
// one interval.

#include "app/features/ssh/frame_clock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

struct Timeline {
    struct Call {
        std::chrono::nanoseconds due;
        std::function<void()> run;
    };
    std::chrono::nanoseconds now{0};
    std::vector<Call> calls;

    FrameClock::Clock clock() {
        return [this] { return std::chrono::steady_clock::time_point(now); };
    }
    FrameClock::Schedule schedule() {
        return [this](std::chrono::nanoseconds delay, std::function<void()> run) {
            calls.push_back({now + delay, std::move(run)});
        };
    }
    // Runs the calls due by then, in time order.
    void advanceTo(std::chrono::nanoseconds until) {
        for (;;) {
            auto next = std::min_element(calls.begin(), calls.end(),
                                         [](const Call& a, const Call& b) { return a.due < b.due; });
            if (next == calls.end() || next->due > until) break;
            Call call = std::move(*next);
            calls.erase(next);
            now = std::max(now, call.due);
            call.run();
        }
        now = until;
    }
};

TEST(FrameClockTest, RequestsWithinAFrameAreOneFrameAndFramesKeepTheirDistance) {
    Timeline time;
    std::vector<std::chrono::nanoseconds> frames;
    FrameClock clock([&] { frames.push_back(time.now); }, nullptr, 16ms, time.clock(), time.schedule());

    // After a quiet spell the first request is served on the next turn, however many follow it.
    for (int i = 0; i < 50; ++i) clock.request();
    EXPECT_TRUE(clock.isPending());
    time.advanceTo(0ms);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], 0ns);

    // Output keeps arriving every 2 ms for 100 ms: a frame every 16 ms, each the full interval after the last.
    for (auto t = 2ms; t <= 100ms; t += 2ms) {
        time.advanceTo(t);
        clock.request();
    }
    time.advanceTo(200ms);
    ASSERT_GE(frames.size(), 7u);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i] - frames[i - 1], 16ms) << i;
    EXPECT_EQ(clock.frames(), frames.size());

    // Nothing asked, nothing runs.
    const std::size_t before = frames.size();
    time.advanceTo(400ms);
    EXPECT_EQ(frames.size(), before);
    EXPECT_FALSE(clock.isPending());

    // A request long after the last frame is served at once.
    clock.request();
    time.advanceTo(400ms);
    EXPECT_EQ(frames.size(), before + 1);
}

TEST(FrameClockTest, AFrameScheduledForAGoneClockDoesNothing) {
    Timeline time;
    int frames = 0;
    {
        FrameClock clock([&] { ++frames; }, nullptr, 16ms, time.clock(), time.schedule());
        clock.request();
    }
    time.advanceTo(100ms);
    EXPECT_EQ(frames, 0);
}

}  // namespace
}  // namespace virel::test
