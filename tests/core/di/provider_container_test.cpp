/*
 * Exercises a container that builds values from provider definitions, caches them, and rebuilds
 * those that watch a changed value. The providers are globals shared by the tests, while each test
 * makes its own container. The build functions and their onDispose callbacks write to global
 * counters and a log, from which the tests read how often and in which order things happened, so
 * SetUp must reset that state.
 */
#include "app/core/di/provider_container.h"
#include "app/core/async/task_future.h"
#include "tests/support/coro.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <vector>

namespace virel {
namespace {

// Its signal stands for a change inside a built object, as opposed to a new value set in the
// container.
class Counter : public QObject {
    Q_OBJECT
  public:
    void bump() { emit changed(); }
  signals:
    void changed();
};

// Raised by both doubled and watchesCounter, so a test that builds both sees the sum.
int builds = 0;
std::vector<std::string> disposed;

Provider<int> base{"base", [](ProviderRef&) { return 1; }};
Provider<int> doubled{"doubled", [](ProviderRef& ref) {
                          ++builds;
                          const int v = ref.watch(base) * 2;
                          ref.onDispose([] { disposed.push_back("doubled"); });
                          return v;
                      }};
Provider<int> readsOnce{"readsOnce", [](ProviderRef& ref) { return ref.read(base) + 100; }};
Provider<std::shared_ptr<Counter>> counter{"counter", [](ProviderRef& ref) {
                                               auto c = std::make_shared<Counter>();
                                               // The signal counts as a change for those who watch
                                               // this provider, without building a new Counter.
                                               ref.notifyOn(c.get(), &Counter::changed);
                                               ref.onDispose([] { disposed.push_back("counter"); });
                                               return c;
                                           }};
Provider<int> watchesCounter{"watchesCounter", [](ProviderRef& ref) {
                                 ++builds;
                                 ref.watch(counter);
                                 ref.onDispose([] { disposed.push_back("watchesCounter"); });
                                 // The value is the build number itself, so a read shows whether a
                                 // rebuild took place.
                                 return builds;
                             }};

bool failNext = true;
Provider<int> failing{"failing", [](ProviderRef& ref) -> int {
                          // Watched before the throw, so that the failed build already depends on
                          // base and a change of base can bring a new attempt.
                          ref.watch(base);
                          if (failNext) throw StateError(QStringLiteral("cannot open"));
                          return 7;
                      }};
Provider<int> watchesFailing{"watchesFailing", [](ProviderRef& ref) { return ref.watch(failing) + 1; }};

int slowBuilds = 0;
// The provided value is the future itself: the build returns at once, and its readers await the
// same run.
Provider<QFuture<int>> slow{"slow", [](ProviderRef&) {
                                ++slowBuilds;
                                // Pending until the event loop turns, which only the readers' awaits let it do.
                                return toFuture([]() -> QCoro::Task<int> {
                                    // The timer lives in the coroutine frame, so it survives the
                                    // suspension. The lambda captures nothing, so it does not
                                    // matter that the closure is gone by the time the coroutine
                                    // resumes.
                                    QTimer t;
                                    t.start(0);
                                    co_await t;
                                    co_return 11;
                                }());
                            }};

class ProviderContainerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        builds = 0;
        slowBuilds = 0;
        disposed.clear();
        failNext = true;
    }
};

TEST_F(ProviderContainerTest, BuildsLazilyOnceAndRebuildsWatchersOnChange) {
    ProviderContainer c;
    EXPECT_FALSE(c.isBuilt(doubled));
    EXPECT_EQ(c.read(doubled), 2);
    EXPECT_EQ(c.read(doubled), 2);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(c.read(readsOnce), 101);

    int heard = 0;
    QObject ctx;
    c.listen(doubled, &ctx, [&] { ++heard; });
    c.set(base, 5);
    // The listener has been called by the time set() returns; no event loop turns in between.
    EXPECT_EQ(heard, 1);
    // The entry comes from the first build, the one that gave 2; the new value 5 * 2 = 10 has its
    // own onDispose.
    EXPECT_EQ(disposed, std::vector<std::string>{"doubled"});
    EXPECT_EQ(c.read(doubled), 10);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(c.read(readsOnce), 101) << "a read takes the value once and is not rebuilt";
}

TEST_F(ProviderContainerTest, ASignalOfTheBuiltObjectRebuildsItsWatchersButKeepsTheObject) {
    ProviderContainer c;
    auto first = c.read(counter);
    EXPECT_EQ(c.read(watchesCounter), 1);
    first->bump();
    EXPECT_EQ(c.read(counter), first);
    EXPECT_EQ(c.read(watchesCounter), 2);
    // No "counter" entry: the signal tore down the watcher's build and left the watched object
    // alone.
    EXPECT_EQ(disposed, std::vector<std::string>{"watchesCounter"});
}

TEST_F(ProviderContainerTest, AFailedBuildKeepsItsErrorUntilAWatchedValueChanges) {
    ProviderContainer c;
    EXPECT_THROW(c.read(failing), StateError);
    failNext = false;
    // failNext is already false, so a second run of the build would return 7; the throw shows that
    // the error was cached.
    EXPECT_THROW(c.read(failing), StateError) << "not retried by itself";
    EXPECT_THROW(c.read(watchesFailing), StateError) << "watchers fail with the same error";
    c.set(base, 2);
    EXPECT_EQ(c.read(failing), 7);
    // The change reaches through two levels: base rebuilds failing to 7, and its watcher then
    // gives 7 + 1 = 8.
    EXPECT_EQ(c.read(watchesFailing), 8);
}

TEST_F(ProviderContainerTest, TwoReadersOfAPendingBuildShareIt) {
    ProviderContainer c;
    auto a = c.read(slow);
    auto b = c.read(slow);
    EXPECT_EQ(test::await(a), 11);
    EXPECT_EQ(test::await(b), 11);
    EXPECT_EQ(slowBuilds, 1);
}

TEST_F(ProviderContainerTest, DisposeRunsTearDownsInReverseBuildOrderOnce) {
    {
        ProviderContainer c;
        c.read(counter);
        c.read(watchesCounter);
        c.read(doubled);
        c.dispose();
        // Built as counter, watchesCounter, doubled, so a watcher is torn down before what it
        // watches. base is built too but registers no onDispose, so it leaves no entry.
        EXPECT_EQ(disposed, (std::vector<std::string>{"doubled", "watchesCounter", "counter"}));
        c.dispose();
        EXPECT_THROW(c.read(base), StateError);
    }
    EXPECT_EQ(disposed.size(), 3u) << "the destructor does not dispose again";
}

}  // namespace
}  // namespace virel

#include "provider_container_test.moc"
