#pragma once

#include "app/features/ssh/ops_assistant/ops_assistant_dialog.h"
#include "app/features/ssh/ops_assistant/ops_paste_target.h"
#include "tests/support/screen/host_window.h"
#include "virel_design/src/virel_palette.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace virel::test {

// A session that records every paste and can be marked closed.
class FakePasteTarget : public OpsPasteTarget {
  public:
    bool isClosed() const override { return closed; }
    void pasteInput(const QString& text) override { pastes.append(text); }

    bool closed = false;
    QStringList pastes;
};

// Time that moves only when a test says so: delayed calls run when advance() passes their due time, in order.
class FakeTimeline {
  public:
    OpsAssistantDialog::DelayedCall delayedCall() {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            pending_.push_back({now_ + delay, seq_++, std::move(callback)});
        };
    }

    void advance(std::chrono::milliseconds by) {
        const std::chrono::milliseconds until = now_ + by;
        for (;;) {
            auto next = std::min_element(pending_.begin(), pending_.end(), [](const Call& a, const Call& b) {
                return a.due != b.due ? a.due < b.due : a.seq < b.seq;
            });
            if (next == pending_.end() || next->due > until) break;
            Call call = std::move(*next);
            pending_.erase(next);
            now_ = call.due;
            call.callback();
        }
        now_ = until;
    }

    std::chrono::milliseconds now() const { return now_; }
    size_t pendingCount() const { return pending_.size(); }

  private:
    struct Call {
        std::chrono::milliseconds due;
        int seq;
        std::function<void()> callback;
    };
    std::chrono::milliseconds now_{0};
    int seq_ = 0;
    std::vector<Call> pending_;
};

// Runs the deletions that deleteLater queued: a test spinning the event loop by hand does not reach them.
inline bool deferredDeletesRun() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// The scroll area a widget sits in.
inline QScrollArea* scrollAreaOf(QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
    }
    return nullptr;
}

// Scrolls the list until the widget is in view, so that a click at its place reaches it.
inline void revealInList(QWidget* widget) {
    QCoreApplication::processEvents();  // the list's layout first: the rows move when the filter changes
    if (QScrollArea* area = scrollAreaOf(widget)) area->ensureWidgetVisible(widget, 0, 0);
}

}  // namespace virel::test
