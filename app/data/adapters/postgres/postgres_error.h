#pragma once

#include "app/core/errors/virel_exception.h"

#include <QString>

namespace virel {

// An error the PostgreSQL server or the client library reported: its message as libpq words it (for a server
// error the severity, the text and, where the server gave them, the position, detail and hint lines), shown
// as it is.
class PostgresError : public VirelError {
  public:
    explicit PostgresError(QString message, QString sqlState = {})
        : message_(std::move(message)), sqlState_(std::move(sqlState)) {}

    const QString& message() const { return message_; }
    // The five-character SQLSTATE of a server error; empty for errors of the client or the connection.
    const QString& sqlState() const { return sqlState_; }
    QString text() const override { return message_; }

  private:
    QString message_;
    QString sqlState_;
};

}  // namespace virel
