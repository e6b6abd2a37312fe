/*
 * Pins down the rules for a new master password: the order in which assertCreatable refuses one,
 * how classCount counts character classes and which hint strengthHint picks. Both tests walk
 * tables with rows at the edges of the rules. Refusals go through outcome(), which turns the
 * exception into text so that code and message are compared together.
 */
#include "app/application/vault/password_policy.h"
#include "app/core/errors/virel_exception.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

// "ok", or "code: message" of the VirelException.
QString outcome(const QString& password, const std::optional<QString>& confirm = std::nullopt) {
    try {
        PasswordPolicy::assertCreatable(password, confirm);
    } catch (const VirelException& e) {
        // An exception without a code reads "null: ..." and so cannot pass for one of the expected
        // refusals.
        return e.code().value_or(QStringLiteral("null")) + QStringLiteral(": ") + e.message();
    }
    return QStringLiteral("ok");
}

// Compared whole, so a reworded message fails its rows until it is changed here too.
const QString kShort = QStringLiteral("weak_password: 主密码至少 10 位");
const QString kOneClass = QStringLiteral("weak_password: 主密码过弱：请至少包含两类字符（字母/数字/符号）");

TEST(PasswordPolicy, RulesInOrder) {
    struct Row {
        QString password;
        std::optional<QString> confirm;
        QString expected;
    };
    // Length is checked first, in UTF-16 units: the 9-unit row has four classes and still gets
    // kShort. Lower and upper case are separate classes, which is why abcdefghiJ passes with
    // letters alone. Without a confirmation the comparison is skipped.
    const Row rows[] = {
        {QStringLiteral(""), std::nullopt, kShort},
        {QStringLiteral("Ab1!Ab1!A"), std::nullopt, kShort},  // 9 units, four classes
        {QStringLiteral("abcdefghij"), std::nullopt, kOneClass},
        {QStringLiteral("abcdefghi1"), std::nullopt, QStringLiteral("ok")},
        {QStringLiteral("abcdefghiJ"), std::nullopt, QStringLiteral("ok")},
        {QStringLiteral("ABCDEFGHIJ"), std::nullopt, kOneClass},
        {QStringLiteral("1234567890"), std::nullopt, kOneClass},
        {QStringLiteral("密码密码密码密码密码"), std::nullopt, kOneClass},  // non-ASCII letters are "other"
        {QStringLiteral("密码密码密码密码密a"), std::nullopt, QStringLiteral("ok")},
        {QStringLiteral("abcd efghi"), std::nullopt, QStringLiteral("ok")},  // a blank is "other"
        // Five emoji are ten UTF-16 units: long enough, one class.
        {QStringLiteral("\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511"), std::nullopt, kOneClass},
        {QStringLiteral("abcdefghij"), QStringLiteral("other"), kOneClass},  // strength before the confirmation
        {QStringLiteral("abcdefghij12"), QStringLiteral("abcdefghij13"),
         QStringLiteral("password_mismatch: 两次输入不一致")},
        {QStringLiteral("abcdefghij12"), QStringLiteral("abcdefghij12"), QStringLiteral("ok")},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(outcome(r.password, r.confirm), r.expected) << r.password.toStdString();
    }
}

TEST(PasswordPolicy, ClassCountAndHints) {
    EXPECT_EQ(PasswordPolicy::classCount(QString()), 0);
    EXPECT_EQ(PasswordPolicy::classCount(QStringLiteral("aA")), 2);
    EXPECT_EQ(PasswordPolicy::classCount(QStringLiteral("aA1")), 3);
    // The accented letter is outside ASCII, so it adds the fourth class instead of joining the
    // lower-case one.
    EXPECT_EQ(PasswordPolicy::classCount(QStringLiteral("aA1é")), 4);

    struct Row {
        QString password;
        std::optional<QString> hint;
    };
    // From 10 units on the class count picks the hint: one class is weak, two (abcdefghi1) medium,
    // three (abcdefgH1x) or four strong. An empty password gets no hint, not even the one about
    // length.
    const Row rows[] = {
        {QString(), std::nullopt},
        {QStringLiteral("aA1!aA1!a"),
         QStringLiteral("再长一点（至少 10 位）")},  // 9: the length hint whatever the classes
        {QStringLiteral("a"), QStringLiteral("再长一点（至少 10 位）")},
        {QStringLiteral("abcdefghij"), QStringLiteral("强度：弱 — 请混合大小写 / 数字 / 符号")},
        {QStringLiteral("abcdefghi1"), QStringLiteral("强度：中")},
        {QStringLiteral("abcdefgH1x"), QStringLiteral("强度：强")},
        {QStringLiteral("abcdefgH1!"), QStringLiteral("强度：强")},
    };
    for (const auto& r : rows) EXPECT_EQ(PasswordPolicy::strengthHint(r.password), r.hint) << r.password.toStdString();
}

}  // namespace
}  // namespace virel
