#pragma once

#include "app/data/database/db_file_seal.h"
#include "app/data/database/key_store.h"
#include "app/data/database/seal_scheduler.h"
#include "app/data/database/sqlite_connection.h"
#include "app/domain/entities/db_row.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>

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
// select, execute, runInTransaction and pruneSessionsMeta are synchronous calls on the UI thread.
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

    QList<DbRow> select(const QString& sql, const QVariantList& parameters = {});
    void execute(const QString& sql, const QVariantList& parameters = {});

    // Runs the synchronous body in a transaction (outermost) or a savepoint "virel_sp_<depth>" (nested),
    // rolling back and rethrowing the body's own error when it throws. Returns what the body returns.
    template <typename F>
    auto runInTransaction(F&& body) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            runInTransactionImpl([&body] { body(); });
        } else {
            std::optional<R> result;
            runInTransactionImpl([&body, &result] { result.emplace(body()); });
            return std::move(*result);
        }
    }

    // Keeps the 200 newest session-history rows.
    void pruneSessionsMeta();

    // Seals the current state now (off the UI thread) and completes when it is on the disk: for the vault's
    // lock, so that nothing committed before it depends on a later seal.
    QCoro::Task<void> sealNow();

    // Checkpoint, close, last seal. Runs once; a second call returns at once. Its work is synchronous, so the
    // returned task has completed when the call returns: it runs at quit, after the event loop has ended.
    // Before anything is deleted or sealed from the file it checks that the log was fully checkpointed, no
    // statement is open and the close succeeded; if not, it logs, deletes nothing and keeps the newest commits
    // in the sealed file through an image instead.
    QCoro::Task<void> dispose();

    bool isClosed() const { return closed_; }
    int savepointDepth() const { return connection_->savepointDepth(); }
    const DbFileSeal& fileSeal() const { return *seal_; }
    const SealScheduler& sealScheduler() const { return *scheduler_; }

  signals:
    // A seal of the open database reached the disk (after a commit, at lock).
    void sealed();

  private:
    VirelDatabase(std::shared_ptr<const DbFileSeal> seal, std::shared_ptr<const crypto::SecretBuffer> key,
                  std::shared_ptr<SqliteConnection> connection, std::chrono::milliseconds sealDelay);

    void runInTransactionImpl(const std::function<void()>& body);
    SqliteConnection& connection();
    // Outside a transaction: a commit since the last look schedules a seal.
    void noteCommits();
    void disposeNow();

    std::shared_ptr<const DbFileSeal> seal_;
    std::shared_ptr<const crypto::SecretBuffer> key_;
    std::shared_ptr<SqliteConnection> connection_;
    std::unique_ptr<SealScheduler> scheduler_;
    quint64 seenCommits_ = 0;
    bool closed_ = false;
};

}  // namespace virel
