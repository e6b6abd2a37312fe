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

// The connection failed or timed out before an answer arrived, or broke off during one.
class ConnectionError : public HttpTransportError {
  public:
    explicit ConnectionError(QString message) : HttpTransportError(std::move(message)) {}
    QString text() const override { return QStringLiteral("Connection failed: ") + message(); }
};

// A bound of the request's HttpLimits ran out: the connect, the wait for the answer's head, or a stall of the
// answer ("HTTP connection timed out", "HTTP answer timed out", "HTTP transfer stalled").
class HttpTimeoutError : public ConnectionError {
  public:
    explicit HttpTimeoutError(QString message) : ConnectionError(std::move(message)) {}
};

// The answer's body was larger than the request allowed, by its Content-Length or while it arrived.
class ResponseTooLargeError : public HttpTransportError {
  public:
    explicit ResponseTooLargeError(QString message) : HttpTransportError(std::move(message)) {}
    QString text() const override { return QStringLiteral("Response too large: ") + message(); }
};

}  // namespace virel
