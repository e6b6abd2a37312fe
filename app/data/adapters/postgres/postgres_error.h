#pragma once

#include "app/core/errors/virel_exception.h"

#include <QString>

namespace virel {

// The text of the state error of an operation that finds no connection.
inline QString postgresNotConnectedMessage() { return QStringLiteral("PostgreSQL not connected"); }

// An error the PostgreSQL server or the client library reported: its message as libpq words it (for a server
// error the severity, the text and, where the server gave them, the position, detail and hint lines), shown
// as it is.
class PostgresError : public VirelError {
  public:
    explicit PostgresError(QString message, QString sqlState = {}, bool tlsNegotiation = false)
        : message_(std::move(message)), sqlState_(std::move(sqlState)), tlsNegotiation_(tlsNegotiation) {}

    const QString& message() const { return message_; }
    // The five-character SQLSTATE of a server error; empty for errors of the client or the connection.
    const QString& sqlState() const { return sqlState_; }
    QString text() const override { return message_; }
    // A connect that failed in the TLS negotiation itself: the server has no TLS, or the handshake or its
    // certificate failed. A refused, timed-out or refused-login connect is none.
    bool isTlsNegotiationFailure() const { return tlsNegotiation_; }

  private:
    QString message_;
    QString sqlState_;
    bool tlsNegotiation_ = false;
};

}  // namespace virel
