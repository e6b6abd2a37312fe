#pragma once

#include "app/domain/entities/db_row.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>

struct sqlite3;

namespace virel {

class DbRowView;

// A raw handle on the file, with extended result codes on. On failure nothing stays open and the SqliteError
// of the attempt is thrown.
sqlite3* openSqlite(const QString& path, int flags);

// One SQLite connection with the vault's calling conventions: positional "?" parameters only, rows as maps from
// column name to value, transactions that nest as savepoints. Used by one thread only, never the UI thread:
// every statement refuses to run there (StateError), since the window would freeze for as long as SQLite works.
class SqliteConnection {
  public:
    // Opens an existing file (never creates one: the seal has made the working file with its permissions).
    static std::unique_ptr<SqliteConnection> open(const QString& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // One query. Values come back as QString, qlonglong, double, QByteArray or a null QVariant.
    QList<DbRow> select(const QString& sql, const QVariantList& parameters = {});
    // The same query, each row handed to onRow in place as it is stepped (nothing is collected).
    void selectEach(const QString& sql, const QVariantList& parameters,
                    const std::function<void(const DbRowView&)>& onRow);
    // With parameters: exactly one statement. Without: every statement of the text in turn.
    void execute(const QString& sql, const QVariantList& parameters = {});

    // Outermost: BEGIN IMMEDIATE ... COMMIT (ROLLBACK on failure). Nested: SAVEPOINT virel_sp_<depth> ...
    // RELEASE (ROLLBACK TO and RELEASE on failure). The body's own error reaches the caller.
    void runInTransaction(const std::function<void()>& body);
    // Readable from any thread; outside the connection's own thread it is 0 unless a body is running.
    int savepointDepth() const { return depth_.load(std::memory_order_relaxed); }

    // Marks the commits counted so far as complete: called by the connection's thread when no statement runs.
    // A commit is counted as it starts, so only the marked count tells another thread (the one that schedules
    // seals) which commits an image taken from now on is sure to hold.
    void markCommitsSettled() { settled_.store(commits_.load(std::memory_order_acquire), std::memory_order_release); }
    quint64 settledCommitCount() const { return settled_.load(std::memory_order_acquire); }

    // The steps of an orderly close, each reporting whether it did what the seal relies on.
    // TRUNCATE checkpoint: the whole log is in the main file and the log is empty.
    bool checkpoint(QString& problem);
    bool allStatementsFinalized(QString& problem);
    // Closes; on failure the connection stays usable (and is closed, as a zombie, when this object goes).
    bool close(QString& problem);
    // Closes whatever the state: when close fails, SQLite frees the connection once its last statement goes.
    void closeAnyway();
    bool isOpen() const { return db_ != nullptr; }

    sqlite3* handle() const { return db_; }

  private:
    explicit SqliteConnection(sqlite3* db);
    static int onCommit(void* self);

    sqlite3* db_;
    std::atomic<int> depth_{0};
    std::atomic<quint64> commits_{0};
    std::atomic<quint64> settled_{0};
};

}  // namespace virel
