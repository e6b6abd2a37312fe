#include "app/data/database/virel_database.h"

#include "app/core/async/cpu_pool.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/database/db_schema.h"
#include "app/data/database/db_seal_format.h"
#include "app/data/database/qt_keychain_store.h"

#include <qcoro/qcorofuture.h>

namespace virel {

QCoro::Task<std::shared_ptr<VirelDatabase>> VirelDatabase::open(QString directory, Options options) {
    std::shared_ptr<KeyStore> store = options.keyStore;
    if (!store) {
        store = std::make_shared<QtKeychainStore>(QString::fromLatin1(
            dbseal::kKeyServiceName.data(), static_cast<qsizetype>(dbseal::kKeyServiceName.size())));
    }
    auto seal = std::make_shared<DbFileSeal>(std::move(directory), std::move(store), options.keyTimeout);

    DbFileSeal::Prepared prepared{};
    std::exception_ptr failure;
    try {
        QCoro::Task<DbFileSeal::Prepared> preparing = seal->prepareWorkingCopy();
        prepared = co_await preparing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        throw StateError(QStringLiteral("本地库无法解封（设备密钥丢失或密封文件损坏）。请从备份恢复。详情: ") +
                         errorText(failure));
    }

    // Opening, migrating and checking a large file takes a while: none of it on the UI thread. The connection
    // is opened on the thread that runs every later statement and closes it; a failed open closes it there too.
    auto worker = std::make_unique<Worker>(QStringLiteral("virel-db"));
    std::shared_ptr<SqliteConnection> connection;
    try {
        QFuture<std::shared_ptr<SqliteConnection>> opening = worker->submit([path = seal->workingFile()] {
            std::shared_ptr<SqliteConnection> c = SqliteConnection::open(path);
            dbschema::migrate(*c);
            dbschema::checkIntegrity(*c);
            c->markCommitsSettled();
            return c;
        });
        connection = co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        worker.reset();
        // A copy this call made holds nothing the sealed file does not: it must not stay behind in plain text.
        // A working file found without a sealed file may be the only copy of the vault and stays.
        if (prepared.origin != DbFileSeal::Origin::existing) {
            QFuture<void> discarding = runOnPool([seal] { seal->discardWorkingCopy(); });
            co_await discarding;
        }
        std::rethrow_exception(failure);
    }

    std::shared_ptr<VirelDatabase> db(
        new VirelDatabase(seal, prepared.key, std::move(worker), std::move(connection), options.sealDelay));
    // A working file that was never sealed is sealed soon, even when opening changed nothing in it.
    if (prepared.origin == DbFileSeal::Origin::existing) db->scheduler_->noteChange();
    db->noteCommits();
    co_return db;
}

VirelDatabase::VirelDatabase(std::shared_ptr<const DbFileSeal> seal, std::shared_ptr<const crypto::SecretBuffer> key,
                             std::unique_ptr<Worker> worker, std::shared_ptr<SqliteConnection> connection,
                             std::chrono::milliseconds sealDelay)
    : seal_(std::move(seal)),
      key_(std::move(key)),
      worker_(std::move(worker)),
      connection_(std::move(connection)),
      scheduler_(std::make_unique<SealScheduler>(seal_, key_, sealDelay)) {
    connect(scheduler_.get(), &SealScheduler::sealed, this, &VirelDatabase::sealed);
}

// Dropping the last handle without dispose must not leave the vault in plain text.
VirelDatabase::~VirelDatabase() { disposeNow(); }

StateError VirelDatabase::closedError() { return StateError(QStringLiteral("本地数据库已关闭")); }

void VirelDatabase::noteCommits() {
    if (!closed_) noteSettledCommits();
}

void VirelDatabase::noteSettledCommits() {
    const quint64 commits = connection_->settledCommitCount();
    if (commits == seenCommits_) return;
    seenCommits_ = commits;
    scheduler_->noteChange();
}

QCoro::Task<QList<DbRow>> VirelDatabase::select(QString sql, QVariantList parameters) {
    return run([sql = std::move(sql), parameters = std::move(parameters)](DbStatements& statements) {
        return statements.select(sql, parameters);
    });
}

QCoro::Task<void> VirelDatabase::execute(QString sql, QVariantList parameters) {
    return run([sql = std::move(sql), parameters = std::move(parameters)](DbStatements& statements) {
        statements.execute(sql, parameters);
    });
}

QCoro::Task<void> VirelDatabase::pruneSessionsMeta() {
    return run([](DbStatements& statements) { statements.pruneSessionsMeta(); });
}

QCoro::Task<AsyncMutex::Lock> VirelDatabase::exclusiveSection() { return exclusive_.lock(); }

QCoro::Task<void> VirelDatabase::sealNow() {
    if (closed_) co_return;
    QPointer<VirelDatabase> self(this);
    // Jobs run in order: once this empty one has run, so has every call made before it, and its commits are
    // noted.
    QCoro::Task<void> drained = run([](DbStatements&) {});
    co_await drained;
    if (!self || closed_) co_return;
    QCoro::Task<void> sealing = scheduler_->sealNow();
    co_await sealing;
}

QCoro::Task<void> VirelDatabase::dispose() {
    disposeNow();
    co_return;
}

namespace {

// The orderly close, on the connection's own thread. Returns what kept it from being orderly, or nothing.
QString closeAndSeal(SqliteConnection& c, const DbFileSeal& seal, const crypto::SecretBuffer& key, bool upToDate) {
    QString problem;
    const bool checked = c.checkpoint(problem) && c.allStatementsFinalized(problem);
    if (checked && c.close(problem)) {
        seal.sealWorkingCopy(key);
        return {};
    }
    // The working file and its log are left exactly as they are; the sealed file, which wins at the next start,
    // gets the newest commits from an image of the still consistent database instead.
    if (!upToDate) {
        try {
            SealScheduler::sealImage(seal, key);
        } catch (const std::exception& e) {
            logError(QStringLiteral("Sealing the local database failed"), e);
        }
    }
    c.closeAnyway();
    return problem.isEmpty() ? QStringLiteral("close failed") : problem;
}

}  // namespace

// Blocks: at quit no event loop is left to wait in. Nothing else uses the connection from here on, as every
// call after closed_ fails at once.
void VirelDatabase::disposeNow() {
    if (closed_.exchange(true)) return;
    try {
        // The calls made before this one run to their end first, and their commits count for the last seal.
        QFuture<void> drained = worker_->submit([] {});
        drained.waitForFinished();
        noteSettledCommits();
        // No seal may still read the file when the checkpoint truncates its log.
        const bool upToDate = scheduler_->shutdown();
        QFuture<QString> closing = worker_->submit([connection = connection_, seal = seal_, key = key_, upToDate] {
            return closeAndSeal(*connection, *seal, *key, upToDate);
        });
        const QString problem = closing.result();
        if (!problem.isEmpty()) {
            logError(QStringLiteral("Closing the local database failed; its working files are kept"), problem);
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("Sealing the local database failed"), e);
    }
    worker_->close();
}

}  // namespace virel
