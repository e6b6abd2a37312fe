#pragma once

#include <QString>

#include <optional>

namespace virel {

// The master password's minimum strength and the live hint under the new-password field. Lengths count UTF-16
// code units.
class PasswordPolicy {
  public:
    static constexpr int kMinLength = 10;

    // Fails with VirelException code weak_password (too short, fewer than two classes) or, when a confirmation is
    // given and differs, password_mismatch. The first failing rule wins.
    static void assertCreatable(const QString& password, const std::optional<QString>& confirm = std::nullopt);

    // No hint for the empty text.
    static std::optional<QString> strengthHint(const QString& password);

    // Which of ASCII lower case, ASCII upper case, ASCII digits and everything else occur: 0..4.
    static int classCount(const QString& password);
};

}  // namespace virel
