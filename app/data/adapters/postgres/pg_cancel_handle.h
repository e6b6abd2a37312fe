#pragma once

#include <libpq-fe.h>

#include <mutex>

namespace virel {

// The means to cancel the statement running on one PostgreSQL session, usable from any thread and after the
// session itself has been finished (libpq's cancel object holds only the server's address and the session's
// key). A cancel asks the server over a connection of its own, so it works however busy the session is.
class PgCancelHandle {
  public:
    // Takes ownership of cancel, which may be null (nothing to cancel).
    explicit PgCancelHandle(PGcancel* cancel) : cancel_(cancel) {}
    ~PgCancelHandle();
    PgCancelHandle(const PgCancelHandle&) = delete;
    PgCancelHandle& operator=(const PgCancelHandle&) = delete;

    // Blocks for a round trip to the server: call it off the UI thread. Returns whether the request was sent;
    // the server cancels whatever the session runs when it arrives, if anything.
    bool cancel();

  private:
    std::mutex mutex_;
    PGcancel* cancel_ = nullptr;
};

}  // namespace virel
