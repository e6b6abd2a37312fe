#pragma once

#include "app/core/errors/virel_exception.h"

#include <QString>

namespace virel {

// An error that the MySQL server or Connector/C reported, passed on to the screen as it came: the error number
// (1146 for a missing table, 2013 for a lost connection, ...), the SQLSTATE and the server's own message.
class MysqlError : public VirelError {
  public:
    MysqlError(unsigned number, QString sqlState, QString message)
        : number_(number), sqlState_(std::move(sqlState)), message_(std::move(message)) {}

    unsigned number() const { return number_; }
    const QString& sqlState() const { return sqlState_; }
    const QString& message() const { return message_; }

    // "MySQL error 1146 (42S02): Table 'shop.nope' doesn't exist"
    QString text() const override;

  private:
    unsigned number_;
    QString sqlState_;
    QString message_;
};

}  // namespace virel
