/*
 * Turns SQL text and QVariant lists into prepared statements and steps them on one SQLite
 * connection. select, selectEach and execute first check the thread and the open handle, then
 * prepare, bind and step, and the statement is finalized as its scope ends. select collects what
 * selectEach streams, and runInTransaction sends its BEGIN, SAVEPOINT and COMMIT through execute.
 * SQLite's failures leave as SqliteError, misuse as ArgumentError or StateError. An orderly close
 * runs checkpoint, allStatementsFinalized and close in that order; closeAnyway is the fallback,
 * and either close leaves a null handle that later statements refuse.
 */
#include "app/data/database/sqlite_connection.h"

#include "app/core/errors/virel_exception.h"
#include "app/data/database/db_row_view.h"
#include "app/data/database/sqlite_error.h"
#include "app/domain/entities/row_fields.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <sqlite3.h>

#include <limits>

namespace virel {
namespace {

// Finalizes on scope exit, so a statement never outlives the call that prepared it.
class Statement {
  public:
    Statement() = default;
    // Finalizing a null statement does nothing, so blank text or a failed prepare needs no special
    // case.
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Only for a Statement that is still empty: a second prepare through it would overwrite the
    // pointer and leak the first statement.
    sqlite3_stmt** out() { return &stmt_; }
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Prepares the statement that starts at *cursor and moves the cursor past it; a null statement means only
// blanks or comments were left.
void prepare(sqlite3* db, const char*& cursor, const char* end, Statement& stmt) {
    const char* tail = nullptr;
    // SQLite compiles just the first statement and sets tail behind it: for "DELETE FROM a; DELETE
    // FROM b" the cursor ends up after the first semicolon.
    const int rc = sqlite3_prepare_v2(db, cursor, static_cast<int>(end - cursor), stmt.out(), &tail);
    if (rc != SQLITE_OK) throw SqliteError::fromConnection(db, rc);
    cursor = tail != nullptr ? tail : end;
}

// Parameters only fill the first statement: text after it would run unbound, or not at all.
void requireNothingAfter(sqlite3* db, const char* cursor, const char* end) {
    if (cursor >= end) return;
    Statement rest;
    // The rest is compiled but never stepped. "SELECT 1; -- done" passes, "SELECT 1; SELECT 2" is
    // refused, and a syntax error in the rest surfaces as SqliteError. Callers check this before
    // stepping the first statement, so a refused text has changed nothing.
    prepare(db, cursor, end, rest);
    if (rest.get() != nullptr) {
        throw ArgumentError(QStringLiteral("only one statement may be run with parameters or as a query"));
    }
}

void bindAll(sqlite3* db, sqlite3_stmt* stmt, const QVariantList& parameters) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    // SQLite would quietly treat an unbound parameter as NULL, so the counts must match exactly:
    // two placeholders with one value fail here, before anything is bound.
    if (expected != parameters.size()) {
        throw ArgumentError(
            QStringLiteral("statement takes %1 parameters, %2 given").arg(expected).arg(parameters.size()));
    }
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariant& v = parameters[i];
        // SQLite numbers parameters from 1, the list from 0.
        const int index = i + 1;
        int rc = SQLITE_OK;
        // Tested before the type, so a value that counts as null is bound as NULL whatever type it
        // carries.
        if (rowfields::isNull(v)) {
            rc = sqlite3_bind_null(stmt, index);
        } else {
            switch (v.metaType().id()) {
                case QMetaType::Bool:
                    rc = sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
                    break;
                case QMetaType::Int:
                case QMetaType::Short:
                case QMetaType::Long:
                case QMetaType::LongLong:
                case QMetaType::UInt:
                case QMetaType::UShort:
                case QMetaType::ULong:
                    rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
                    break;
                case QMetaType::ULongLong: {
                    const qulonglong u = v.toULongLong();
                    // SQLite integers are signed 64-bit: 9223372036854775807 still fits, while one
                    // more would turn negative in the cast below.
                    if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                        throw ArgumentError(QStringLiteral("parameter %1 is out of range").arg(index));
                    }
                    rc = sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(u));
                    break;
                }
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(stmt, index, v.toDouble());
                    break;
                case QMetaType::QString: {
                    const QByteArray utf8 = v.toString().toUtf8();
                    // The length is in UTF-8 bytes, not characters. SQLITE_TRANSIENT makes SQLite
                    // copy the text, which it must, as utf8 is gone before the statement is
                    // stepped.
                    rc = sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
                }
                case QMetaType::QByteArray: {
                    const QByteArray bytes = v.toByteArray();
                    // Copied for the same reason: bytes ends with this case.
                    rc = sqlite3_bind_blob64(stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                             SQLITE_TRANSIENT);
                    break;
                }
                default:
                    throw ArgumentError(QStringLiteral("parameter %1 has a type SQLite cannot store: %2")
                                            .arg(index)
                                            .arg(QLatin1String(v.metaType().name())));
            }
        }
        if (rc != SQLITE_OK) throw SqliteError::fromConnection(db, rc);
    }
}

void stepToEnd(sqlite3* db, sqlite3_stmt* stmt) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw SqliteError::fromConnection(db, rc);
}

void requireOpen(sqlite3* db) {
    if (db == nullptr) throw StateError(QStringLiteral("本地数据库已关闭"));
}

// The one check that keeps statements off the UI thread: cheap enough for every statement, and it fails in every
// build, so a call that slips onto the UI thread shows in the first test that makes it.
void requireOffUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no UI thread to protect, so the statement may run.
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        throw StateError(QStringLiteral("SQLite statement on the UI thread"));
    }
}

}  // namespace

sqlite3* openSqlite(const QString& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the error text lives in
        // it, so it is read before the handle is closed.
        SqliteError error = SqliteError::fromConnection(db, rc);
        sqlite3_close_v2(db);
        throw error;
    }
    sqlite3_extended_result_codes(db, 1);
    return db;
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& path) {
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(openSqlite(path, SQLITE_OPEN_READWRITE)));
}

SqliteConnection::SqliteConnection(sqlite3* db) : db_(db) {
    // The hook keeps this raw pointer, so the object must stay at its address; open puts it on the
    // heap and copying is deleted.
    sqlite3_commit_hook(db_, &SqliteConnection::onCommit, this);
}

SqliteConnection::~SqliteConnection() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

int SqliteConnection::onCommit(void* self) {
    static_cast<SqliteConnection*>(self)->commits_.fetch_add(1, std::memory_order_acq_rel);
    // Any other value would make SQLite turn the commit into a rollback.
    return 0;  // never veto
}

QList<DbRow> SqliteConnection::select(const QString& sql, const QVariantList& parameters) {
    QList<DbRow> rows;
    QList<QString> names;
    selectEach(sql, parameters, [&](const DbRowView& view) {
        const int columns = view.columnCount();
        // The names are the same for every row of a statement, so they are read once, at the first
        // row. A query without rows never gets here and returns an empty list.
        if (names.isEmpty()) {
            names.reserve(columns);
            for (int c = 0; c < columns; ++c) names.append(view.columnName(c));
        }
        DbRow row;
        for (int c = 0; c < columns; ++c) row.insert(names[c], view.value(c));
        rows.append(std::move(row));
    });
    return rows;
}

void SqliteConnection::selectEach(const QString& sql, const QVariantList& parameters,
                                  const std::function<void(const DbRowView&)>& onRow) {
    requireOffUiThread();
    requireOpen(db_);
    const QByteArray text = sql.toUtf8();
    const char* cursor = text.constData();
    const char* end = cursor + text.size();
    Statement stmt;
    prepare(db_, cursor, end, stmt);
    if (stmt.get() == nullptr) throw ArgumentError(QStringLiteral("empty query"));
    requireNothingAfter(db_, cursor, end);
    bindAll(db_, stmt.get(), parameters);

    // One view serves all rows and reads the statement's current one, so onRow must take what it
    // needs before it returns.
    const DbRowView view(stmt.get());
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) onRow(view);
    // An error can come after some rows: onRow has seen those already, whereas select loses its
    // partial list to the exception.
    if (rc != SQLITE_DONE) throw SqliteError::fromConnection(db_, rc);
}

void SqliteConnection::execute(const QString& sql, const QVariantList& parameters) {
    requireOffUiThread();
    requireOpen(db_);
    const QByteArray text = sql.toUtf8();
    const char* cursor = text.constData();
    const char* end = cursor + text.size();
    if (!parameters.isEmpty()) {
        Statement stmt;
        prepare(db_, cursor, end, stmt);
        if (stmt.get() == nullptr) throw ArgumentError(QStringLiteral("empty statement"));
        requireNothingAfter(db_, cursor, end);
        bindAll(db_, stmt.get(), parameters);
        stepToEnd(db_, stmt.get());
        return;
    }
    // Each statement is prepared only after the one before has run, so an INSERT can use a table
    // created earlier in the same text. Outside a transaction, statements that ran before a
    // failing one keep their effect.
    while (cursor < end) {
        Statement stmt;
        prepare(db_, cursor, end, stmt);
        if (stmt.get() == nullptr) break;
        // A statement that expects parameters must not run with them all NULL by accident.
        bindAll(db_, stmt.get(), parameters);
        stepToEnd(db_, stmt.get());
    }
}

void SqliteConnection::runInTransaction(const std::function<void()>& body) {
    const int d = depth_;
    const QString name = QStringLiteral("virel_sp_") + QString::number(d);
    // BEGIN IMMEDIATE takes the write lock now, so a busy database fails before the body runs. At
    // depth 0 this opens the transaction; a call inside it sees d = 1 and opens virel_sp_1. If
    // this line throws, depth_ is unchanged and there is nothing to roll back.
    execute(d > 0 ? QStringLiteral("SAVEPOINT ") + name : QStringLiteral("BEGIN IMMEDIATE"));
    depth_ = d + 1;
    try {
        body();
        // Inside the try, so a failed COMMIT is rolled back as well and no transaction stays open
        // behind the caller.
        execute(d > 0 ? QStringLiteral("RELEASE SAVEPOINT ") + name : QStringLiteral("COMMIT"));
        depth_ = d;
    } catch (...) {
        const auto error = std::current_exception();
        try {
            if (d > 0) {
                execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
                // ROLLBACK TO undoes the changes but leaves the savepoint on SQLite's stack;
                // RELEASE removes it, and the outer transaction can go on.
                execute(QStringLiteral("RELEASE SAVEPOINT ") + name);
            } else {
                // After some errors, such as a full disk, SQLite may have rolled back by itself;
                // this then fails, and the catch below drops that error.
                execute(QStringLiteral("ROLLBACK"));
            }
        } catch (...) {
            // The caller needs the body's error, not the clean-up's.
        }
        depth_ = d;
        std::rethrow_exception(error);
    }
}

bool SqliteConnection::checkpoint(QString& problem) {
    requireOffUiThread();
    if (db_ == nullptr) {
        problem = QStringLiteral("connection already closed");
        return false;
    }
    int logFrames = -1;
    int checkpointed = -1;
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed);
    if (rc != SQLITE_OK) {
        problem = QStringLiteral("checkpoint failed: ") + SqliteError::fromConnection(db_, rc).text();
        return false;
    }
    // Equal counts mean nothing is left in the log. With 9 of 12 frames copied the close is not
    // orderly. Outside WAL mode SQLite reports -1 for both, which passes, as there is no log.
    if (logFrames != checkpointed) {
        problem = QStringLiteral("checkpoint incomplete: %1 of %2 log frames").arg(checkpointed).arg(logFrames);
        return false;
    }
    return true;
}

bool SqliteConnection::allStatementsFinalized(QString& problem) {
    if (db_ == nullptr) return true;
    int open = 0;
    // Counts what would make sqlite3_close refuse, so the problem can name the number.
    for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s != nullptr; s = sqlite3_next_stmt(db_, s)) ++open;
    if (open == 0) return true;
    problem = QStringLiteral("%1 statements are not finalized").arg(open);
    return false;
}

bool SqliteConnection::close(QString& problem) {
    if (db_ == nullptr) return true;
    // Unlike sqlite3_close_v2, this refuses with SQLITE_BUSY while statements remain and leaves
    // the connection open, so db_ is kept for the error text and for closeAnyway.
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) {
        problem = QStringLiteral("close failed: ") + SqliteError::fromConnection(db_, rc).text();
        return false;
    }
    db_ = nullptr;
    return true;
}

void SqliteConnection::closeAnyway() {
    if (db_ == nullptr) return;
    sqlite3_close_v2(db_);
    // Cleared so that the destructor does not close the handle a second time.
    db_ = nullptr;
}

}  // namespace virel
