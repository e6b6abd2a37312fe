#pragma once

#include "app/application/sessions/live_session.h"
#include "app/features/ssh/ssh_session_view.h"
#include "tests/support/screen/test_animation_driver.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace virel::test {

// A ready SSH session holding the handle.
inline std::shared_ptr<const LiveSession> sshSession(SessionHandle handle) {
    auto session = std::make_shared<LiveSession>();
    session->id = QStringLiteral("3f1c0b9e-5d2a-4c8e-9a71-2b6d4e8f0a13");
    session->kind = SessionKind::ssh;
    session->status = LiveSessionStatus::ready;
    session->handle = std::move(handle);
    return session;
}

// Time that moves only when a test says so; a call cancelled before its time never runs. Given an animation
// driver, the screen's animations run on the same time: each delayed call sees them where they are at its due time.
class ScreenTimeline {
  public:
    void driveAnimations(TestAnimationDriver& driver) { animations_ = &driver; }
    SshSessionView::DelayedCall delayedCall() {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            const int id = seq_++;
            pending_.push_back({now_ + delay, id, std::move(callback)});
            return std::function<void()>(
                [this, id] { std::erase_if(pending_, [id](const Call& c) { return c.id == id; }); });
        };
    }
    void advance(std::chrono::milliseconds by) {
        const std::chrono::milliseconds until = now_ + by;
        for (;;) {
            auto next = std::min_element(pending_.begin(), pending_.end(),
                                         [](const Call& a, const Call& b) { return a.due < b.due; });
            if (next == pending_.end() || next->due > until) break;
            Call call = std::move(*next);
            pending_.erase(next);
            now_ = call.due;
            if (animations_) animations_->setTime(now_);
            call.run();
        }
        now_ = until;
        if (animations_) animations_->setTime(now_);
    }
    std::size_t pendingCount() const { return pending_.size(); }

  private:
    struct Call {
        std::chrono::milliseconds due;
        int id;
        std::function<void()> run;
    };
    std::chrono::milliseconds now_{0};
    TestAnimationDriver* animations_ = nullptr;
    int seq_ = 0;
    std::vector<Call> pending_;
};

}  // namespace virel::test
