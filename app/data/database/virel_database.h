#pragma once

#include "app/core/async/async_mutex.h"
#include "app/core/async/promise_job.h"
#include "app/core/async/worker.h"
#include "app/data/database/db_file_seal.h"
#include "app/data/database/db_statements.h"
#include "app/data/database/key_store.h"
#include "app/data/database/seal_scheduler.h"
#include "app/data/database/sqlite_connection.h"
#include "app/domain/entities/db_row.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <QString>
#include <QVariantList>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace virel {

struct VirelDatabaseOptions {
    // The protected storage of the seal's key text; the desktop keyring when empty.
    std::shared_ptr<KeyStore> keyStore;
    std::chrono::milliseconds keyTimeout = DbKeyStore::kDefaultTimeout;
    // Longest wait between a commit and the start of the seal that includes it.
    std::chrono::milliseconds sealDelay = SealScheduler::kDefaultDelay;
};

// The one handle on the vault's local SQLite database, open for the whole run. Opening restores the plain
// working file "virel.db" from the sealed file, applies the connection settings, brings the schema to version
// 2 and checks integrity; while it is open, every committed write is sealed again within about a second (off
// the UI thread); dispose checkpoints, closes and makes the last seal.
//
// The connection lives on a worker thread of its own, from the open to the close: select, execute,
// runInTransaction, run and pruneSessionsMeta queue a job there at the call (jobs run in the order of the
// calls, one at a time) and complete on the calling (UI) thread. A transaction's body runs on the worker as
// one job, so nothing interleaves with it. Failures arrive through the task unchanged (SQLite's errors as
// SqliteError; after dispose, StateError "本地数据库已关闭").
class VirelDatabase : public QObject {
    Q_OBJECT
  public:
    using Options = VirelDatabaseOptions;

    // Fails with StateError "本地库无法解封（设备密钥丢失或密封文件损坏）。请从备份恢复。详情: ..." when the
    // working copy cannot be prepared (every file then stays as it was), or with the error of a failed setting,
    // migration step or integrity check (a working copy this call restored or created is then destroyed; the
    // sealed file stays untouched).
    static QCoro::Task<std::shared_ptr<VirelDatabase>> open(QString directory, Options options = {});

    ~VirelDatabase() override;

    QCoro::Task<QList<DbRow>> select(QString sql, QVariantList parameters = {});
    QCoro::Task<void> execute(QString sql, QVariantList parameters = {});

    // Runs body(DbStatements&) on the worker in a transaction: BEGIN IMMEDIATE ... COMMIT, rolled back when the
    // body throws, whose own error then arrives here. Nested runInTransaction calls on the handle become the
    // savepoints "virel_sp_<depth>". Completes with what the body returns. The body must not wait for the UI
    // thread, and whatever it captures must outlive the job (values, or state the caller keeps until the
    // task completes).
    template <typename F>
    auto runInTransaction(F body) -> QCoro::Task<std::invoke_result_t<F&, DbStatements&>> {
        using R = std::invoke_result_t<F&, DbStatements&>;
        return awaitJob<R>(submit(std::move(body), Scope::transaction));
    }

    // Runs body(DbStatements&) on the worker outside any transaction of its own: several reads in one job, and
    // rows turned into entities there rather than on the UI thread.
    template <typename F>
    auto run(F body) -> QCoro::Task<std::invoke_result_t<F&, DbStatements&>> {
        using R = std::invoke_result_t<F&, DbStatements&>;
        return awaitJob<R>(submit(std::move(body), Scope::plain));
    }

    // Keeps the 200 newest session-history rows.
    QCoro::Task<void> pruneSessionsMeta();

    // Held by a sequence of awaited calls that writes on what it has just read (a check before a save), so that
    // no other such sequence interleaves with it. Where one body can both check and write, a transaction is
    // the simpler tool.
    QCoro::Task<AsyncMutex::Lock> exclusiveSection();

    // Seals the current state now (off the UI thread) and completes when it is on the disk, including every
    // call made before this one: for the vault's lock, so that nothing committed before it depends on a later
    // seal.
    QCoro::Task<void> sealNow();

    // Checkpoint, close, last seal. Runs once; a second call returns at once. Its work is synchronous, so the
    // returned task has completed when the call returns: it runs at quit, after the event loop has ended. The
    // calls queued before it run to their end first, then the connection is checkpointed and closed on its own
    // thread. Before anything is deleted or sealed from the file it checks that the log was fully checkpointed,
    // no statement is open and the close succeeded; if not, it logs, deletes nothing and keeps the newest
    // commits in the sealed file through an image instead.
    QCoro::Task<void> dispose();

    bool isClosed() const { return closed_; }
    // Calls waiting on the connection's worker behind the running one.
    int queuedJobs() const { return worker_->queuedJobs(); }
    // 0 between jobs: a transaction never outlives the job that runs it.
    int savepointDepth() const { return connection_->savepointDepth(); }
    const DbFileSeal& fileSeal() const { return *seal_; }
    const SealScheduler& sealScheduler() const { return *scheduler_; }

  signals:
    // A seal of the open database reached the disk (after a commit, at lock).
    void sealed();

  private:
    enum class Scope { plain, transaction };

    VirelDatabase(std::shared_ptr<const DbFileSeal> seal, std::shared_ptr<const crypto::SecretBuffer> key,
                  std::unique_ptr<Worker> worker, std::shared_ptr<SqliteConnection> connection,
                  std::chrono::milliseconds sealDelay);

    static StateError closedError();

    // Queues the body at once, so that calls run in the order they were made, awaited or not.
    template <typename F>
    auto submit(F body, Scope scope) -> QFuture<std::invoke_result_t<F&, DbStatements&>> {
        using R = std::invoke_result_t<F&, DbStatements&>;
        if (closed_) return detail::failedFuture<R>(std::make_exception_ptr(closedError()));
        return worker_->submit([connection = connection_, body = std::move(body), scope]() mutable -> R {
            DbStatements statements(*connection);
            // A job ends outside any transaction: whatever it committed is complete from here on.
            const auto settle = qScopeGuard([&connection] { connection->markCommitsSettled(); });
            if (scope == Scope::transaction) return statements.runInTransaction(body);
            return body(statements);
        });
    }

    // Completes with the job's outcome on the calling thread, after a look for the commits it made.
    template <typename R>
    QCoro::Task<R> awaitJob(QFuture<R> job) {
        QPointer<VirelDatabase> self(this);
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result;
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<R>) {
                co_await job;
                result.emplace(true);
            } else {
                R value = co_await job;
                result.emplace(std::move(value));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // A job that failed may have committed before it did (a script's first statements).
        if (self) self->noteCommits();
        if (failure) std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<R>) co_return std::move(*result);
    }

    // A commit completed since the last look schedules a seal.
    void noteCommits();
    void noteSettledCommits();
    void disposeNow();

    std::shared_ptr<const DbFileSeal> seal_;
    std::shared_ptr<const crypto::SecretBuffer> key_;
    // The connection's thread: every use of the connection, from the open to the close, is a job here.
    std::unique_ptr<Worker> worker_;
    std::shared_ptr<SqliteConnection> connection_;
    std::unique_ptr<SealScheduler> scheduler_;
    AsyncMutex exclusive_;
    quint64 seenCommits_ = 0;
    // Set by the UI thread only; isClosed may be asked from any thread.
    std::atomic<bool> closed_{false};
};

}  // namespace virel
