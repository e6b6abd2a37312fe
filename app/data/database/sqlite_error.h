#pragma once

#include "app/core/errors/virel_exception.h"

#include <QString>

struct sqlite3;

namespace virel {

// An error SQLite reported (syntax, constraint, busy, I/O, ...), passed to the caller unchanged: the extended
// result code and SQLite's own message.
class SqliteError : public VirelError {
  public:
    SqliteError(int code, QString message) : code_(code), message_(std::move(message)) {}

    // The message and extended code of the connection's last error.
    static SqliteError fromConnection(sqlite3* db, int rc);

    int code() const { return code_; }
    // The primary result code (SQLITE_CONSTRAINT for every constraint kind, ...).
    int primaryCode() const { return code_ & 0xff; }
    const QString& message() const { return message_; }
    // "SqliteException(<code>): <message>"
    QString text() const override;

  private:
    int code_;
    QString message_;
};

}  // namespace virel
