#pragma once

#include <QObject>

#include <atomic>

namespace virel {

// A flag that one side raises and others test or wait on. cancel() may be called from any thread; the
// cancelled() signal is delivered to receivers on their own threads.
class CancelSource : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    void cancel() {
        if (!cancelled_.exchange(true)) emit cancelled();
    }
    bool isCancelled() const { return cancelled_.load(); }

  signals:
    void cancelled();

  private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace virel
