/*
 * Builds the texts of the error types and turns a caught exception, held by reference or by
 * pointer, into one string. The program's own errors all go through the virtual text(), so a
 * subclass words itself in one place.
 */
#include "app/core/errors/virel_exception.h"

namespace virel {

const char* VirelError::what() const noexcept {
    // Stored in the object because the returned pointer must outlive this call; the next what() on
    // the same object overwrites it.
    what_ = text().toStdString();
    return what_.c_str();
}

VirelException::VirelException(QString message, std::optional<QString> code)
    : message_(std::move(message)), code_(std::move(code)) {}

QString VirelException::text() const {
    // Code "cancelled" with message "stopped" gives "VirelException(cancelled): stopped".
    return QStringLiteral("VirelException(") + (code_ ? *code_ : QStringLiteral("null")) + QStringLiteral("): ") +
           message_;
}

AuthFailedException::AuthFailedException()
    : VirelException(QStringLiteral("主密码错误或保险库损坏"), QStringLiteral("auth_failed")) {}

VaultLockedException::VaultLockedException()
    : VirelException(QStringLiteral("Vault is locked"), QStringLiteral("vault_locked")) {}

VirelException cancelledError(const QString& message) { return VirelException(message, QStringLiteral("cancelled")); }

QString errorText(const std::exception& e) {
    if (auto* v = dynamic_cast<const VirelError*>(&e)) return v->text();
    return QString::fromUtf8(e.what());
}

QString errorText(std::exception_ptr e) {
    // Rethrowing a null pointer is undefined behaviour, so null yields an empty string first.
    if (!e) return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return errorText(ex);
    } catch (...) {
        // Reached by thrown values that don't derive from std::exception, such as an int.
        return QStringLiteral("unknown error");
    }
}

}  // namespace virel
