#include "app/data/database/virel_database.h"

#include "app/core/async/cpu_pool.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/database/db_schema.h"
#include "app/data/database/db_seal_format.h"
#include "app/data/database/qt_keychain_store.h"

#include <QScopeGuard>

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

    // Opening, migrating and checking a large file takes a while: none of it on the UI thread. Nothing else
    // uses the connection until open returns.
    std::shared_ptr<SqliteConnection> connection;
    try {
        QFuture<std::shared_ptr<SqliteConnection>> opening = runOnPool([path = seal->workingFile()] {
            std::shared_ptr<SqliteConnection> c = SqliteConnection::open(path);
            dbschema::migrate(*c);
            dbschema::checkIntegrity(*c);
            return c;
        });
        connection = co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A copy this call made holds nothing the sealed file does not: it must not stay behind in plain text.
        // A working file found without a sealed file may be the only copy of the vault and stays.
        if (prepared.origin != DbFileSeal::Origin::existing) {
            QFuture<void> discarding = runOnPool([seal] { seal->discardWorkingCopy(); });
            co_await discarding;
        }
        std::rethrow_exception(failure);
    }

    std::shared_ptr<VirelDatabase> db(new VirelDatabase(seal, prepared.key, std::move(connection), options.sealDelay));
    // A working file that was never sealed is sealed soon, even when opening changed nothing in it.
    if (prepared.origin == DbFileSeal::Origin::existing) db->scheduler_->noteChange();
    db->noteCommits();
    co_return db;
}

VirelDatabase::VirelDatabase(std::shared_ptr<const DbFileSeal> seal, std::shared_ptr<const crypto::SecretBuffer> key,
                             std::shared_ptr<SqliteConnection> connection, std::chrono::milliseconds sealDelay)
    : seal_(std::move(seal)),
      key_(std::move(key)),
      connection_(std::move(connection)),
      scheduler_(std::make_unique<SealScheduler>(seal_, key_, sealDelay)) {
    connect(scheduler_.get(), &SealScheduler::sealed, this, &VirelDatabase::sealed);
}

// Dropping the last handle without dispose must not leave the vault in plain text.
VirelDatabase::~VirelDatabase() { disposeNow(); }

SqliteConnection& VirelDatabase::connection() {
    if (closed_) throw StateError(QStringLiteral("本地数据库已关闭"));
    return *connection_;
}

void VirelDatabase::noteCommits() {
    if (closed_ || connection_->savepointDepth() > 0) return;
    const quint64 commits = connection_->commitCount();
    if (commits == seenCommits_) return;
    seenCommits_ = commits;
    scheduler_->noteChange();
}

// Each call below looks for new commits when it ends, whether it returned or threw.
QList<DbRow> VirelDatabase::select(const QString& sql, const QVariantList& parameters) {
    SqliteConnection& c = connection();
    const auto after = qScopeGuard([this] { noteCommits(); });
    return c.select(sql, parameters);
}

void VirelDatabase::execute(const QString& sql, const QVariantList& parameters) {
    SqliteConnection& c = connection();
    const auto after = qScopeGuard([this] { noteCommits(); });
    c.execute(sql, parameters);
}

void VirelDatabase::runInTransactionImpl(const std::function<void()>& body) {
    SqliteConnection& c = connection();
    const auto after = qScopeGuard([this] { noteCommits(); });
    c.runInTransaction(body);
}

void VirelDatabase::pruneSessionsMeta() {
    SqliteConnection& c = connection();
    const auto after = qScopeGuard([this] { noteCommits(); });
    dbschema::pruneSessionsMeta(c);
}

QCoro::Task<void> VirelDatabase::sealNow() {
    if (closed_) co_return;
    noteCommits();
    QCoro::Task<void> sealing = scheduler_->sealNow();
    co_await sealing;
}

QCoro::Task<void> VirelDatabase::dispose() {
    disposeNow();
    co_return;
}

void VirelDatabase::disposeNow() {
    if (closed_) return;
    closed_ = true;
    try {
        const bool upToDate = scheduler_->shutdown();
        SqliteConnection& c = *connection_;
        QString problem;
        const bool checked = c.checkpoint(problem) && c.allStatementsFinalized(problem);
        const bool closedCleanly = checked && c.close(problem);
        if (!closedCleanly) {
            // The working file and its log are left exactly as they are; the sealed file, which wins at the next
            // start, gets the newest commits from an image of the still consistent database instead.
            if (!upToDate) {
                try {
                    scheduler_->sealSynchronously();
                } catch (const std::exception& e) {
                    logError(QStringLiteral("Sealing the local database failed"), e);
                }
            }
            if (c.isOpen()) {
                QString ignored;
                c.close(ignored);
            }
            logError(QStringLiteral("Closing the local database failed; its working files are kept"), problem);
            return;
        }
        seal_->sealWorkingCopy(*key_);
    } catch (const std::exception& e) {
        logError(QStringLiteral("Sealing the local database failed"), e);
    }
}

}  // namespace virel
