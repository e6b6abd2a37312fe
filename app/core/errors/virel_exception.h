#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace virel {

// Base of every error the program raises itself. text() is what a screen shows.
class VirelError : public std::exception {
  public:
    virtual QString text() const = 0;
    const char* what() const noexcept override;

  private:
    mutable std::string what_;
};

// The error with a user-facing message and an optional machine code that callers compare.
class VirelException : public VirelError {
  public:
    explicit VirelException(QString message, std::optional<QString> code = std::nullopt);

    const QString& message() const { return message_; }
    const std::optional<QString>& code() const { return code_; }
    bool hasCode(const QString& c) const { return code_ && *code_ == c; }

    // "VirelException(" + code + "): " + message; a missing code prints as null.
    QString text() const override;

  private:
    QString message_;
    std::optional<QString> code_;
};

// The master password was wrong or the vault is damaged.
class AuthFailedException : public VirelException {
  public:
    AuthFailedException();
};

class VaultLockedException : public VirelException {
  public:
    VaultLockedException();
};

// A stopped operation: VirelException message, code cancelled.
VirelException cancelledError(const QString& message = QStringLiteral("已取消"));

// "Bad state: " + message
class StateError : public VirelError {
  public:
    explicit StateError(QString message) : message_(std::move(message)) {}
    const QString& message() const { return message_; }
    QString text() const override { return QStringLiteral("Bad state: ") + message_; }

  private:
    QString message_;
};

// "Invalid argument(s): " + message
class ArgumentError : public VirelError {
  public:
    explicit ArgumentError(QString message) : message_(std::move(message)) {}
    const QString& message() const { return message_; }
    QString text() const override { return QStringLiteral("Invalid argument(s): ") + message_; }

  private:
    QString message_;
};

// Malformed stored data (JSON, Base64, a file layout). Its text form is "FormatException: " and the message.
class FormatError : public VirelError {
  public:
    explicit FormatError(QString message) : message_(std::move(message)) {}
    const QString& message() const { return message_; }
    QString text() const override { return QStringLiteral("FormatException: ") + message_; }

  private:
    QString message_;
};

// The text a screen shows for any exception: VirelError::text(), or what() for foreign exceptions.
QString errorText(const std::exception& e);
QString errorText(std::exception_ptr e);

}  // namespace virel
