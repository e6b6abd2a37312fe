#pragma once

#include "app/core/errors/virel_exception.h"

#include <QString>

namespace virel {

// A request that never got an HTTP answer: refused TLS, a pin mismatch, a time-out, a dropped connection.
class HttpTransportError : public VirelError {
  public:
    const QString& message() const { return message_; }

  protected:
    explicit HttpTransportError(QString message) : message_(std::move(message)) {}

  private:
    QString message_;
};

// The TLS rules refused the connection: "HTTPS required", "missing peer certificate",
// "certificate pin mismatch", or a certificate that failed validation.
class TlsError : public HttpTransportError {
  public:
    explicit TlsError(QString message) : HttpTransportError(std::move(message)) {}
    QString text() const override { return QStringLiteral("TLS error: ") + message(); }
};

// The connection failed or timed out before an answer arrived.
class ConnectionError : public HttpTransportError {
  public:
    explicit ConnectionError(QString message) : HttpTransportError(std::move(message)) {}
    QString text() const override { return QStringLiteral("Connection failed: ") + message(); }
};

}  // namespace virel
