/*
 * Judges a password by its length and by how many character classes it mixes. The hard check and
 * the live hint share the same class count and minimum length, so a hint of medium or strong means
 * the strength rules pass.
 */
#include "app/application/vault/password_policy.h"

#include "app/core/errors/virel_exception.h"

namespace virel {

int PasswordPolicy::classCount(const QString& password) {
    bool lower = false, upper = false, digit = false, other = false;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= 'a' && u <= 'z') {
            lower = true;
        } else if (u >= 'A' && u <= 'Z') {
            upper = true;
        } else if (u >= '0' && u <= '9') {
            digit = true;
        } else {
            // Spaces, symbols and letters outside ASCII all land here, so "é中-" counts as one
            // class.
            other = true;
        }
    }
    return int(lower) + int(upper) + int(digit) + int(other);
}

void PasswordPolicy::assertCreatable(const QString& password, const std::optional<QString>& confirm) {
    const QString weak = QStringLiteral("weak_password");
    if (password.size() < kMinLength) throw VirelException(QStringLiteral("主密码至少 10 位"), weak);
    // "abcdefghij" is long enough but has one class and is refused; "abcdefghi1" has two and
    // passes.
    if (classCount(password) < 2) {
        throw VirelException(QStringLiteral("主密码过弱：请至少包含两类字符（字母/数字/符号）"), weak);
    }
    if (confirm && *confirm != password) {
        throw VirelException(QStringLiteral("两次输入不一致"), QStringLiteral("password_mismatch"));
    }
}

std::optional<QString> PasswordPolicy::strengthHint(const QString& password) {
    if (password.isEmpty()) return std::nullopt;
    if (password.size() < kMinLength) return QStringLiteral("再长一点（至少 10 位）");
    const int classes = classCount(password);
    // One class is what assertCreatable refuses, so this limit and the one there must change
    // together.
    if (classes <= 1) return QStringLiteral("强度：弱 — 请混合大小写 / 数字 / 符号");
    if (classes == 2) return QStringLiteral("强度：中");
    return QStringLiteral("强度：强");
}

}  // namespace virel
