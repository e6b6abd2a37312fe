#include "app/data/database/db_snapshot.h"

#include "app/data/database/sqlite_connection.h"
#include "app/data/database/sqlite_error.h"

#include <sqlite3.h>

#include <utility>

namespace virel {
namespace {

// Locks that the writer holds for an instant (a checkpoint resetting the log) are waited out, not failed on.
constexpr int kBusyTimeoutMs = 5000;

class Connection {
  public:
    explicit Connection(const QString& path, int flags = SQLITE_OPEN_READWRITE) : db_(openSqlite(path, flags)) {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    }
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sql) {
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw SqliteError::fromConnection(db_, rc);
    }
    sqlite3_int64 integer(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
        const sqlite3_int64 value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) throw SqliteError::fromConnection(db_, rc);
        return value;
    }
    sqlite3* get() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace

DbImage DbImage::take(const QString& path) {
    Connection source(path);
    // The pages of the main file come straight from a mapping of it instead of one read call each. The mapping
    // only reads: the file is never written through it.
    source.exec("PRAGMA mmap_size = 2147418112");
    // One read transaction fixes the snapshot for the size and for every page the backup copies.
    source.exec("BEGIN");
    const sqlite3_int64 pageSize = source.integer("PRAGMA page_size");
    const sqlite3_int64 pageCount = source.integer("PRAGMA page_count");
    if (pageSize <= 0 || pageCount <= 0) throw SqliteError(SQLITE_EMPTY, QStringLiteral("the database is empty"));
    PlainBuffer buffer(static_cast<std::size_t>(pageSize * pageCount));

    // The copy goes into an in-memory database laid over our own buffer, so the image lands in memory that is
    // wiped and never dumped, and is not copied once more.
    Connection image(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    int rc = sqlite3_deserialize(image.get(), "main", buffer.data(), 0, static_cast<sqlite3_int64>(buffer.size()), 0);
    if (rc != SQLITE_OK) throw SqliteError::fromConnection(image.get(), rc);
    image.exec(QStringLiteral("PRAGMA page_size = %1").arg(pageSize).toUtf8().constData());
    // No rollback journal for the copy: nothing rolls it back, and a journal kept a second copy of every page.
    image.exec("PRAGMA journal_mode = OFF");
    sqlite3_backup* backup = sqlite3_backup_init(image.get(), "main", source.get(), "main");
    if (backup == nullptr) throw SqliteError::fromConnection(image.get(), sqlite3_errcode(image.get()));
    rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw SqliteError::fromConnection(image.get(), rc);

    sqlite3_int64 copied = 0;
    const unsigned char* at = sqlite3_serialize(image.get(), "main", &copied, SQLITE_SERIALIZE_NOCOPY);
    if (at != buffer.data() || copied != static_cast<sqlite3_int64>(buffer.size())) {
        throw SqliteError(SQLITE_INTERNAL, QStringLiteral("the database image is incomplete"));
    }
    source.exec("COMMIT");
    return DbImage(std::move(buffer));
}

}  // namespace virel
