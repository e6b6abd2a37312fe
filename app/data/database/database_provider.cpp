#include "app/data/database/database_provider.h"

#include "app/core/async/task_future.h"
#include "app/core/io/app_paths.h"
#include "app/core/settings/settings_providers.h"

#include <QEventLoop>
#include <QFutureWatcher>

#include <qcoro/qcorofuture.h>

namespace virel {

namespace {

QCoro::Task<std::shared_ptr<VirelDatabase>> openDatabase(QFuture<void> bootstrap) {
    co_await bootstrap;
    QCoro::Task<std::shared_ptr<VirelDatabase>> opening = VirelDatabase::open(ensureVirelDir());
    std::shared_ptr<VirelDatabase> db = co_await opening;
    co_return db;
}

// Disposes the database once its open has ended. An open still running at quit is waited for in a local event
// loop (the application's has ended by then), so that a working copy it restores is sealed and destroyed too.
void disposeDatabase(QFuture<std::shared_ptr<VirelDatabase>> future) {
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<std::shared_ptr<VirelDatabase>> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) loop.exec();
    }
    std::shared_ptr<VirelDatabase> db;
    try {
        db = future.result();
    } catch (...) {
        return;  // the open failed: its reader has the error, and there is nothing to close
    }
    if (db) db->dispose();
}

}  // namespace

Provider<QFuture<std::shared_ptr<VirelDatabase>>> databaseProvider{
    "databaseProvider", [](ProviderRef& ref) {
        auto future = toFuture(openDatabase(ref.watch(appBootstrapProvider)));
        ref.onDispose([future] { disposeDatabase(future); });
        return future;
    }};

}  // namespace virel
