// When the seal scheduler starts seals, with every seal held on a gate the test opens: what a commit made while
// a seal runs waits for.

#include "app/data/database/seal_scheduler.h"
#include "tests/data/database/support/db_test_support.h"

#include <QScopeGuard>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

// Seals that start and then wait until the test lets them end, one at a time.
struct HeldSeals {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int allowed = 0;

    SealScheduler::SealJob job() {
        return [this](const DbFileSeal&, const crypto::SecretBuffer&) {
            std::unique_lock lock(mutex);
            const int mine = ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return allowed >= mine; });
        };
    }
    int startedCount() {
        std::lock_guard lock(mutex);
        return started;
    }
    void letOneEnd() {
        std::lock_guard lock(mutex);
        ++allowed;
        changed.notify_all();
    }
    void letAllEnd() {
        std::lock_guard lock(mutex);
        allowed = 1 << 20;
        changed.notify_all();
    }
};

class SealSchedulerTest : public DatabaseTest {
  protected:
    std::shared_ptr<const DbFileSeal> seal = std::make_shared<DbFileSeal>(dir(), keys);
    std::shared_ptr<const crypto::SecretBuffer> key = std::make_shared<crypto::SecretBuffer>(32);
    HeldSeals held;
};

TEST_F(SealSchedulerTest, ACommitDuringASealIsSealedAsThatSealEndsOnceItsDelayHasPassed) {
    SealScheduler scheduler(seal, key, 20ms, nullptr, held.job());
    // Before the scheduler goes (its shutdown waits for the seal in flight), whatever an assertion left held.
    const auto release = qScopeGuard([&] { held.letAllEnd(); });
    scheduler.noteChange();
    ASSERT_TRUE(waitUntil([&] { return held.startedCount() == 1; }));
    EXPECT_TRUE(scheduler.isSealing());

    // The delay of a commit made now starts at once, not after the running seal: it passes while that seal is
    // still held.
    scheduler.noteChange();
    ASSERT_TRUE(waitUntil([&] { return scheduler.isNextSealDue(); })) << "the delay waited for the running seal to end";

    // So when the running seal ends, the next one starts at once: no second delay.
    std::optional<bool> sealingAsTheFirstSettled;
    quint64 firstCovers = 0;
    QObject::connect(&scheduler, &SealScheduler::sealed, &scheduler, [&](quint64 changes) {
        if (firstCovers == 0) firstCovers = changes;
    });
    QObject::connect(&scheduler, &SealScheduler::settled, &scheduler, [&] {
        if (!sealingAsTheFirstSettled) sealingAsTheFirstSettled = scheduler.isSealing();
    });
    held.letOneEnd();
    ASSERT_TRUE(waitUntil([&] { return sealingAsTheFirstSettled.has_value(); }));
    EXPECT_EQ(firstCovers, 1u) << "the first seal holds the first commit only";
    EXPECT_TRUE(*sealingAsTheFirstSettled) << "the next seal waited for a second delay";
    ASSERT_TRUE(waitUntil([&] { return held.startedCount() == 2; }));
    EXPECT_FALSE(scheduler.isUpToDate());

    held.letOneEnd();
    ASSERT_TRUE(waitUntil([&] { return scheduler.isUpToDate(); }));
    EXPECT_FALSE(scheduler.isSealing());
    EXPECT_FALSE(scheduler.isNextSealDue());
    EXPECT_TRUE(scheduler.shutdown());
}

}  // namespace
}  // namespace virel::test
