#pragma once

#include "app/core/sql/sql_dialect.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace virel::test {

// A bare client for the test servers started by scripts/test, straight on libpq or MariaDB Connector/C, so that
// the rule sets can be checked against what a real server does with their text. Failures throw
// std::runtime_error with the server's message.
class TestDbClient {
  public:
    virtual ~TestDbClient() = default;
    // Runs every statement of the text (several at once allowed), dropping their results.
    virtual void exec(const QString& sql) = 0;
    // One statement with positional parameters ($n or ?), all passed as text; cells as text, NULL as a null
    // QString.
    virtual QList<QStringList> query(const QString& sql, const QVariantList& params = {}) = 0;
    // Whether the session runs over TLS.
    virtual bool usesTls() = 0;

    // Connects to the server of the dialect named by the VIREL_TEST_PG_* or VIREL_TEST_MYSQL_* variables, to
    // their test database or to the one named.
    static std::unique_ptr<TestDbClient> connect(SqlDialect dialect, const QString& database = {});
};

}  // namespace virel::test
