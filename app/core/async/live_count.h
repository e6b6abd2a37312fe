#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace virel {

// How many things of one kind are still ending on threads of their own (connections freeing their sessions),
// so that the end of the process can wait for them before the libraries under them unload.
class LiveCount {
  public:
    void add();
    void remove();
    // Blocks until the count is zero or the time passes; returns whether it reached zero.
    bool waitUntilZero(std::chrono::milliseconds limit);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

}  // namespace virel
