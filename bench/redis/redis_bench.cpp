// Times sequential GET commands of one key, for bench/redis/run, which also runs redis-benchmark against the
// same server and prints the ratios: through RedisAdapter (each command awaited on the UI thread, as a screen
// awaits it) and through a bare blocking hiredis loop in this same program; and the floor under the adapter: as
// many no-op round trips from the UI thread to a worker thread and back (each job queued to the worker, its end
// posted to the UI thread, where it resumes the awaiting coroutine: no server, no future), and as many GETs sent
// by bare hiredis inside such round trips; and those round trips with the worker busy, instead of the GET, for as
// long as a bare GET took (no server): whatever that costs above the no-op hop plus the GET's time is the price
// of the UI thread sleeping while it waits and being woken, not of Redis.
//
// bench_redis <host> <port> <key> <commands> <runs>
// Prints "adapter", "hiredis", "hop", "hopget" and "hopwait", each followed by its seconds, the best of the runs, which
// take turns.

#include "app/data/adapters/redis/redis_adapter.h"
#include "bench/support/worker_hop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <hiredis/hiredis.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace {

using namespace virel;

// One hiredis connection that sends the benchmark's GET, blocking until the reply is in.
class BareGet {
  public:
    BareGet(const QByteArray& host, int port, const QByteArray& key)
        : context_(redisConnect(host.constData(), port)), key_(key) {
        if (!context_ || context_->err) {
            redisFree(context_);
            throw std::runtime_error("hiredis cannot connect");
        }
    }
    BareGet(const BareGet&) = delete;
    BareGet& operator=(const BareGet&) = delete;
    ~BareGet() { redisFree(context_); }

    // False when no reply came.
    bool send() const {
        const char* argv[] = {"GET", key_.constData()};
        const size_t lengths[] = {3, static_cast<size_t>(key_.size())};
        auto* reply = static_cast<redisReply*>(redisCommandArgv(context_, 2, argv, lengths));
        const bool replied = reply != nullptr;
        freeReplyObject(reply);
        return replied;
    }

  private:
    redisContext* context_;
    QByteArray key_;
};

double bareHiredis(const QByteArray& host, int port, const QByteArray& key, int commands) {
    const BareGet get(host, port, key);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < commands; ++i) {
        if (!get.send()) throw std::runtime_error("hiredis GET failed");
    }
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

QCoro::Task<double> throughAdapter(RedisAdapter& adapter, const QString& key, int commands) {
    const QStringList get{QStringLiteral("GET"), key};
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < commands; ++i) {
        QCoro::Task<QVariant> reply = adapter.command(get);
        const QVariant value = co_await std::move(reply);
        if (!value.isValid()) throw std::runtime_error("the benchmark key is missing");
    }
    co_return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

QCoro::Task<double> throughWorkerGets(Worker& worker, QByteArray host, int port, QByteArray key, int commands) {
    const BareGet get(host, port, key);
    QElapsedTimer t;
    t.start();
    // With the GET, each trip is the hop and the server's round trip together.
    for (int i = 0; i < commands; ++i) {
        bench::WorkerHop hop{worker, [&get] { get.send(); }};
        co_await hop;
    }
    co_return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

QCoro::Task<double> throughHops(Worker& worker, int hops, std::chrono::nanoseconds busy = {}) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < hops; ++i) {
        bench::WorkerHop hop{worker, [busy] {
                                 const auto until = std::chrono::steady_clock::now() + busy;
                                 while (std::chrono::steady_clock::now() < until) {
                                 }
                             }};
        co_await hop;
    }
    co_return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

QCoro::Task<int> run(QStringList a) {
    const QString host = a[0];
    const int port = a[1].toInt();
    const QString key = a[2];
    const int commands = a[3].toInt();
    const int runs = a[4].toInt();
    try {
        RedisAdapter adapter;
        QCoro::Task<void> connecting = adapter.connect(host, std::nullopt, port);
        co_await std::move(connecting);
        double bestAdapter = std::numeric_limits<double>::max();
        double bestBare = std::numeric_limits<double>::max();
        double bestHop = std::numeric_limits<double>::max();
        double bestHopGet = std::numeric_limits<double>::max();
        double bestHopWait = std::numeric_limits<double>::max();
        Worker hopWorker(QStringLiteral("bench hop"));
        for (int i = 0; i < runs; ++i) {
            QCoro::Task<double> timed = throughAdapter(adapter, key, commands);
            bestAdapter = std::min(bestAdapter, co_await std::move(timed));
            const double bare = bareHiredis(host.toUtf8(), port, key.toUtf8(), commands);
            bestBare = std::min(bestBare, bare);
            QCoro::Task<double> hops = throughHops(hopWorker, commands);
            bestHop = std::min(bestHop, co_await std::move(hops));
            QCoro::Task<double> gets = throughWorkerGets(hopWorker, host.toUtf8(), port, key.toUtf8(), commands);
            bestHopGet = std::min(bestHopGet, co_await std::move(gets));
            const std::chrono::nanoseconds oneGet(static_cast<qint64>(bare / commands * 1e9));
            QCoro::Task<double> waits = throughHops(hopWorker, commands, oneGet);
            bestHopWait = std::min(bestHopWait, co_await std::move(waits));
        }
        hopWorker.close();
        QCoro::Task<void> closing = adapter.close();
        co_await std::move(closing);
        std::printf("adapter %.6f\nhiredis %.6f\nhop %.6f\nhopget %.6f\nhopwait %.6f\n", bestAdapter, bestBare, bestHop,
                    bestHopGet, bestHopWait);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(e)));
        co_return 1;
    }
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: bench_redis host port key commands runs\n");
        return 2;
    }
    int status = 1;
    QTimer::singleShot(0, [&] {
        [](QStringList a, int& out) -> QCoro::Task<void> {
            QCoro::Task<int> work = run(std::move(a));
            out = co_await std::move(work);
            QCoreApplication::quit();
        }(args, status);
    });
    app.exec();
    return status;
}
