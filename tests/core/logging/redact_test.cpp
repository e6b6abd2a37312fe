#include "app/core/logging/redact.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

struct RedactCase {
    const char* name;
    QString input;
    QString expected;
};

void PrintTo(const RedactCase& c, std::ostream* os) { *os << c.name; }

class RedactTable : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactTable, Redacts) { EXPECT_EQ(redact(GetParam().input), GetParam().expected) << GetParam().name; }

const QString kKey = QStringLiteral(
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\nAAAABG5vbmU=\n-----END OPENSSH PRIVATE KEY-----");

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactTable,
    ::testing::Values(
        RedactCase{"plain text stays", "Vault unlocked", "Vault unlocked"},
        RedactCase{"password equals", "password=hunter2", "password:***"},
        RedactCase{"blanks around sign keep the blank before", "password = a b", "password :*** b"},
        RedactCase{"word at the end of a longer word", "client_secret:abc", "client_secret:***"},
        RedactCase{"any case", "PassWord: x1", "PassWord:***"},
        RedactCase{"passwd and pwd", "passwd=1 pwd=2", "passwd:*** pwd:***"},
        RedactCase{"token loses only the first word", "token: abc def", "token:*** def"},
        RedactCase{"sign with nothing after stays", "password=", "password="},
        RedactCase{"sign with only blanks after stays", "token:   ", "token:   "},
        RedactCase{"authorization to the end of the line", "Authorization: Bearer abc.def\nnext",
                   "Authorization:***\nnext"},
        RedactCase{"word without a sign stays", "the password is long", "the password is long"},
        RedactCase{"private key block", QStringLiteral("key ") + kKey + QStringLiteral(" tail"), "key :*** tail"},
        RedactCase{"credential word before a key block", QStringLiteral("secret: ") + kKey, "secret:***"},
        RedactCase{"two blocks, text between unchanged",
                   QStringLiteral("-----BEGIN PRIVATE KEY-----\nAA\n-----END PRIVATE KEY-----\nmid\n"
                                  "-----BEGIN RSA PRIVATE KEY-----\nBB\n-----END RSA PRIVATE KEY-----"),
                   ":***\nmid\n:***"},
        RedactCase{"block without END line to the end of the text", "x -----BEGIN EC PRIVATE KEY-----\nMHcCAQEEI\nmore",
                   "x :***"},
        RedactCase{"lower-case BEGIN is not a block", "-----begin private key-----", "-----begin private key-----"},
        RedactCase{"mysql address", "mysql://root:pw@db.local:3306/app", "mysql:***db.local:3306/app"},
        RedactCase{"capital scheme keeps its capitals", "POSTGRES://u:p@h/db", "POSTGRES:***h/db"},
        RedactCase{"redis address", "redis://:pw@127.0.0.1:6379", "redis:***127.0.0.1:6379"},
        RedactCase{"postgresql spelling", "postgresql://u:p@h:5432/x", "postgresql:***h:5432/x"},
        RedactCase{"rediss spelling", "rediss://default:s3@cache:6380", "rediss:***cache:6380"},
        RedactCase{"mariadb spelling", "mariadb://u:p@h", "mariadb:***h"},
        RedactCase{"address without user information stays", "redis://127.0.0.1:6379", "redis://127.0.0.1:6379"},
        RedactCase{"http address is not a database", "https://u:p@example.com", "https://u:p@example.com"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (auto& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// A regular expression matches nothing in text that holds a lone UTF-16 surrogate, so such a text used to come
// back whole, secrets and all. The lone surrogate becomes U+FFFD and the rest is redacted as usual.
TEST(Redact, TextWithALoneSurrogateIsStillRedacted) {
    const QChar high(0xD800), low(0xDC00);
    const QString fffd(QChar::ReplacementCharacter);
    struct Row {
        QString input;
        QString expected;
    };
    const Row rows[] = {
        {QStringLiteral("password=hunter2 ") + high, QStringLiteral("password:*** ") + fffd},
        {low + QStringLiteral(" password=hunter2"), fffd + QStringLiteral(" password:***")},
        {QStringLiteral("password=hun") + high + QStringLiteral("ter2 x"), QStringLiteral("password:*** x")},
        {high + QStringLiteral(" ") + kKey, fffd + QStringLiteral(" :***")},
        {QStringLiteral("mysql://root:pw@db ") + low + high, QStringLiteral("mysql:***db ") + fffd + fffd},
        // A pair is one character and stays as it is.
        {QStringLiteral("token=abc 🔑"), QStringLiteral("token:*** 🔑")},
    };
    for (const Row& r : rows) EXPECT_EQ(redact(r.input), r.expected) << r.input.toStdString();
}

}  // namespace
}  // namespace virel
