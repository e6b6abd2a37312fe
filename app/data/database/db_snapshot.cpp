#include "app/data/database/db_snapshot.h"

#include "app/data/database/sqlite_connection.h"
#include "app/data/database/sqlite_error.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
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
        sqlite3_int64 value = 0;
        row(sql, [&](sqlite3_stmt* stmt) { value = sqlite3_column_int64(stmt, 0); });
        return value;
    }
    std::string text(const char* sql) {
        std::string value;
        row(sql, [&](sqlite3_stmt* stmt) {
            const auto* at = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (at != nullptr) value = at;
        });
        return value;
    }
    sqlite3* get() const { return db_; }

  private:
    template <typename Take>
    void row(const char* sql, Take take) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) take(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) throw SqliteError::fromConnection(db_, rc);
    }

    sqlite3* db_ = nullptr;
};

// The file of the connection's main database as SQLite holds it. Its bytes are read through SQLite's own file
// object: a descriptor of our own, once closed, would drop every POSIX lock this process holds on the file.
sqlite3_file* mainFile(sqlite3* db) {
    sqlite3_file* file = nullptr;
    const int rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc != SQLITE_OK || file == nullptr || file->pMethods == nullptr) return nullptr;
    return file;
}

// The parts of the shared log index (the "-shm" file, native byte order) that tell whether every frame of the
// log is in the main file: the index header, kept twice, with the last frame, and the checkpoint's progress.
constexpr std::size_t kIndexHeaderLength = 48;
constexpr std::size_t kIndexVersionOffset = 0;
constexpr std::size_t kIndexIsInitOffset = 12;
constexpr std::size_t kIndexMaxFrameOffset = 16;
constexpr std::size_t kIndexBackfillOffset = 2 * kIndexHeaderLength;
constexpr std::uint32_t kIndexVersion = 3007000;

std::uint32_t indexWord(const unsigned char* at, std::size_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, at + offset, sizeof word);
    return word;
}

// Whether the snapshot of the connection's open read transaction lies wholly in the main file, which then
// stays as it is until the transaction ends.
//
// Outside write-ahead-log mode the read lock alone keeps every writer off the main file. In it, when every
// frame the log holds now is also in the main file (the checkpoint's backfill reached the log's end), so is
// every frame of the snapshot, which can be no later than the log's end; and the checkpoint copies nothing
// further while the transaction lasts: never past a reader's mark, nor at all while a reader that ignores the
// log (one that began on a fully copied log) is there. A reader with a mark also keeps the log from being
// restarted, so the two numbers compared are of the log the snapshot belongs to. Anything unexpected (an index
// of another version, two header copies that differ while a commit writes them) answers no.
bool snapshotInMainFile(bool walMode, sqlite3_file* file) {
    if (!walMode) return true;
    if (file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr) return false;
    volatile void* region = nullptr;
    // The first region is mapped already (the transaction reads through it); this only hands out its address.
    if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || region == nullptr) return false;
    unsigned char index[kIndexBackfillOffset + sizeof(std::uint32_t)];
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(index, const_cast<const void*>(region), sizeof index);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return std::memcmp(index, index + kIndexHeaderLength, kIndexHeaderLength) == 0 &&
           indexWord(index, kIndexVersionOffset) == kIndexVersion && index[kIndexIsInitOffset] == 1 &&
           indexWord(index, kIndexMaxFrameOffset) == indexWord(index, kIndexBackfillOffset);
}

}  // namespace

// The connection whose read transaction holds the main file unchanged while the image is read from it.
struct DbImage::Direct {
    std::unique_ptr<Connection> source;
    sqlite3_file* file = nullptr;
};

DbImage::DbImage(std::unique_ptr<Direct> direct, std::size_t size) : direct_(std::move(direct)), size_(size) {}
DbImage::DbImage(PlainBuffer copy) : copy_(std::move(copy)), size_(copy_.size()) {}
DbImage::DbImage(DbImage&&) noexcept = default;
DbImage& DbImage::operator=(DbImage&&) noexcept = default;
DbImage::~DbImage() = default;

DbImage DbImage::take(const QString& path) {
    auto source = std::make_unique<Connection>(path);
    // The pages of the main file come straight from a mapping of it instead of one read call each. The mapping
    // only reads: the file is never written through it.
    source->exec("PRAGMA mmap_size = 2147418112");
    // What the log holds goes to the main file first, so that the snapshot usually lies there. Passive: it
    // copies only what no reader needs and never waits for or blocks the writer. Busy or failed, it only leaves
    // the image to the copy below.
    if (source->text("PRAGMA journal_mode") == "wal") {
        sqlite3_wal_checkpoint_v2(source->get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    // One read transaction fixes the snapshot for the size and for every page of the image.
    source->exec("BEGIN");
    const sqlite3_int64 pageSize = source->integer("PRAGMA page_size");
    const sqlite3_int64 pageCount = source->integer("PRAGMA page_count");
    if (pageSize <= 0 || pageCount <= 0) throw SqliteError(SQLITE_EMPTY, QStringLiteral("the database is empty"));
    const auto size = static_cast<std::size_t>(pageSize * pageCount);

    // Asked again inside the transaction, where the mode can no longer change.
    const bool walMode = source->text("PRAGMA journal_mode") == "wal";
    sqlite3_file* file = mainFile(source->get());
    if (file != nullptr && snapshotInMainFile(walMode, file)) {
        auto direct = std::make_unique<Direct>();
        direct->source = std::move(source);
        direct->file = file;
        return DbImage(std::move(direct), size);
    }

    PlainBuffer buffer(size);
    // The copy goes into an in-memory database laid over our own buffer, so the image lands in memory that is
    // wiped and never dumped, and is not copied once more.
    Connection image(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    int rc = sqlite3_deserialize(image.get(), "main", buffer.data(), 0, static_cast<sqlite3_int64>(buffer.size()), 0);
    if (rc != SQLITE_OK) throw SqliteError::fromConnection(image.get(), rc);
    image.exec(QStringLiteral("PRAGMA page_size = %1").arg(pageSize).toUtf8().constData());
    // No rollback journal for the copy: nothing rolls it back, and a journal kept a second copy of every page.
    image.exec("PRAGMA journal_mode = OFF");
    sqlite3_backup* backup = sqlite3_backup_init(image.get(), "main", source->get(), "main");
    if (backup == nullptr) throw SqliteError::fromConnection(image.get(), sqlite3_errcode(image.get()));
    rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw SqliteError::fromConnection(image.get(), rc);

    sqlite3_int64 copied = 0;
    const unsigned char* at = sqlite3_serialize(image.get(), "main", &copied, SQLITE_SERIALIZE_NOCOPY);
    if (at != buffer.data() || copied != static_cast<sqlite3_int64>(buffer.size())) {
        throw SqliteError(SQLITE_INTERNAL, QStringLiteral("the database image is incomplete"));
    }
    source->exec("COMMIT");
    return DbImage(std::move(buffer));
}

crypto::ByteView DbImage::read(std::size_t offset, crypto::MutableByteView scratch) {
    if (offset > size_) throw SqliteError(SQLITE_RANGE, QStringLiteral("read past the database image"));
    const std::size_t length = std::min(scratch.size(), size_ - offset);
    if (!direct_) return copy_.view().subspan(offset, length);
    const int rc = direct_->file->pMethods->xRead(direct_->file, scratch.data(), static_cast<int>(length),
                                                  static_cast<sqlite3_int64>(offset));
    // A short read (which SQLite fills with zeros) means the file lost pages the snapshot has: never sealed.
    if (rc != SQLITE_OK) throw SqliteError(rc, QStringLiteral("cannot read the database file"));
    return scratch.first(length);
}

}  // namespace virel
