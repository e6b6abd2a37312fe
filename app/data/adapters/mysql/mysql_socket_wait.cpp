/*
 * Waits for a socket with poll until it is ready or the earlier of two ends is reached: the
 * library's time-out or the login deadline of this thread. A deadline object publishes itself
 * through a thread-local pointer and restores the previous one when destroyed, so deadlines must
 * end on the thread that made them, innermost first.
 */
#include "app/data/adapters/mysql/mysql_socket_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace virel {
namespace {

using Clock = std::chrono::steady_clock;

thread_local MysqlLoginDeadline* currentDeadline = nullptr;

}  // namespace

MysqlLoginDeadline::MysqlLoginDeadline(std::chrono::milliseconds limit)
    : at_(Clock::now() + limit), previous_(currentDeadline) {
    currentDeadline = this;
}

MysqlLoginDeadline::~MysqlLoginDeadline() { currentDeadline = previous_; }

int mysqlSocketWait(my_socket socket, my_bool forReading, int timeoutMs) {
    pollfd fd{socket, short(forReading ? POLLIN : POLLOUT), 0};
    // The library's time-out: none at 0 or below.
    const std::optional<Clock::time_point> libraryEnd =
        timeoutMs > 0 ? std::optional(Clock::now() + std::chrono::milliseconds(timeoutMs)) : std::nullopt;
    MysqlLoginDeadline* deadline = currentDeadline;
    for (;;) {
        std::optional<Clock::time_point> end = libraryEnd;
        if (deadline) end = end ? std::min(*end, deadline->at_) : deadline->at_;
        int waitMs = -1;
        if (end) {
            // Rounded up so that poll does not return before the end: 0.4 ms left waits 1 ms. An
            // end already past gives 0, which still reports a ready socket.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - Clock::now()).count();
            waitMs = int(std::clamp<long long>(left, 0, 1 << 30));
        }
        const int rc = ::poll(&fd, 1, waitMs);
        // Both ends are fixed points in time, so a retry after a signal waits only for what is
        // left.
        if (rc < 0 && errno == EINTR) continue;
        if (rc == 0) {
            // Both time-outs return 0 with ETIMEDOUT; this flag alone tells the login deadline
            // from the library's.
            if (deadline && Clock::now() >= deadline->at_) deadline->expired_ = true;
            errno = ETIMEDOUT;
        }
        return rc;
    }
}

}  // namespace virel
