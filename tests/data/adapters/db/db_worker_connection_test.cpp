#include "app/data/adapters/db/db_worker_connection.h"

#include "tests/support/coro.h"

#include <QThread>

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <memory>
#include <semaphore>

namespace virel::test {
namespace {

TEST(DbWorkerConnectionTest, CloseFailsQueuedJobsAndShutsDownOnTheConnectionThread) {
    std::atomic<Qt::HANDLE> shutdownThread{nullptr};
    auto connection = std::make_unique<DbWorkerConnection>(QStringLiteral("db test"),
                                                           [&] { shutdownThread = QThread::currentThreadId(); });
    std::binary_semaphore started(0);
    std::shared_ptr<DbCloseSignal> signal = connection->closeSignal();

    // The running job waits for the close signal, as a job waiting on a silent server would. When it hears of
    // the close, the queue must already be failed: ending first would let the worker start the next job.
    std::atomic<bool> closedWhenSignalled{false};
    DbWorkerConnection* raw = connection.get();
    QFuture<Qt::HANDLE> running = connection->run([&started, &closedWhenSignalled, raw, signal] {
        started.release();
        pollfd p{signal->fd(), POLLIN, 0};
        while (::poll(&p, 1, -1) < 0) {
        }
        closedWhenSignalled = raw->isClosed();
        return QThread::currentThreadId();
    });
    started.acquire();
    std::atomic<bool> queuedRan{false};
    QFuture<int> queued = connection->run([&queuedRan] {
        queuedRan = true;
        return 1;
    });
    EXPECT_EQ(connection->activeJobs(), 2);

    connection->close();
    EXPECT_TRUE(signal->isRaised());
    try {
        await(queued);
        FAIL() << "a queued job ran after the close";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Connection closed"));
    }
    const Qt::HANDLE jobThread = await(running);
    await(connection->closed());
    EXPECT_FALSE(queuedRan);
    EXPECT_TRUE(closedWhenSignalled);
    EXPECT_EQ(shutdownThread.load(), jobThread);
    EXPECT_NE(jobThread, QThread::currentThreadId());
    EXPECT_EQ(connection->activeJobs(), 0);
    EXPECT_THROW(await(connection->run([] { return 0; })), StateError);
    connection.reset();
    EXPECT_TRUE(DbWorkerConnection::waitUntilAllClosed(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace virel::test
