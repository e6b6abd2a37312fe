#pragma once

#include <chrono>

namespace virel {

// Qt creates its threads detached, and QThread::wait() returns once run() is over, before the thread's
// per-thread destructors have run: OpenSSL frees each thread's random generators and error queue there. A
// process that ends right after Qt's HTTP thread or pool threads were told to stop can cut them off halfway.
// At exit, after the application object is gone, this waits (at most `limit`) until none of those threads
// is left. Returns false when one was still there at the limit.
bool waitForQtWorkerThreadsToEnd(std::chrono::milliseconds limit);

// How many threads of this process carry the name of one of Qt's worker threads (the HTTP thread of a
// network access manager, a pooled thread).
int qtWorkerThreadCount();

}  // namespace virel
