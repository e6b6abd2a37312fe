/*
 * Runs the adapter's catalogue reads against a live server and compares them with objects the
 * tests have just created. A test sets up its tables with admin(), reads them back through the
 * adapter's list, column, property and CREATE-text calls, and checks names, types, times and
 * errors exactly. Two tests also feed query results straight to the row readers, to compare them
 * with what the adapter returns for the same table. Expected types such as int(10) unsigned, and
 * the quoted default, follow MariaDB's way of writing them.
 */
#include "app/data/adapters/mysql/mysql_catalog_rows.h"
#include "app/data/adapters/mysql/mysql_error.h"
#include "tests/data/adapters/mysql/support/mysql_test_env.h"
#include "tests/support/coro.h"

namespace virel::test {
namespace {

class MysqlCatalogTest : public MysqlAdapterTest {
  protected:
    // The order of the statements matters: the foreign key and the view both need users to exist.
    // user_id is INT UNSIGNED because a foreign key column must match the type of the id it refers
    // to. The columns of users cover a primary, a unique and a plain index, and the view is there
    // to be left out of table lists and to have properties without a create time.
    void makeTables() {
        admin(QStringLiteral(
            "CREATE TABLE users (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, email VARCHAR(80) NOT NULL, "
            "nick VARCHAR(20) DEFAULT 'anon', age INT NULL, UNIQUE KEY (email), KEY (age)) ENGINE=InnoDB "
            "COLLATE=utf8mb4_unicode_ci COMMENT='people'; "
            "CREATE TABLE orders (id INT PRIMARY KEY, user_id INT UNSIGNED, FOREIGN KEY (user_id) REFERENCES users "
            "(id)); "
            "CREATE VIEW adults AS SELECT id FROM users WHERE age >= 18"));
    }
};

TEST_F(MysqlCatalogTest, DatabasesAndTablesWithEveryNameTheServerKeeps) {
    // The hyphens make this a name that SQL accepts only in backticks.
    const QString odd = QStringLiteral("my-db-") + database.mid(3);
    admin(QStringLiteral("CREATE DATABASE `%1`").arg(odd));
    admin(QStringLiteral("CREATE TABLE `%1`.`订单` (x INT)").arg(odd));
    const QStringList databases = await(adapter->listDatabases(std::nullopt));
    EXPECT_TRUE(databases.contains(database));
    EXPECT_TRUE(databases.contains(QStringLiteral("information_schema")));
    EXPECT_TRUE(databases.contains(odd));
    const QStringList oddTables = await(adapter->listTables(odd, std::nullopt));
    const QList<DbColumnMeta> oddColumns = await(adapter->listColumns(odd, QStringLiteral("订单")));
    // Dropped before the checks: the results are already held, and an ASSERT that ends the test
    // early would otherwise leave this extra database on the server.
    admin(QStringLiteral("DROP DATABASE `%1`").arg(odd));
    EXPECT_EQ(oddTables, QStringList{QStringLiteral("订单")});
    ASSERT_EQ(oddColumns.size(), 1);
    EXPECT_EQ(oddColumns[0].name, QStringLiteral("x"));

    makeTables();
    admin(QStringLiteral("CREATE TABLE `bad name` (x INT)"));
    admin(QStringLiteral("CREATE TABLE `a\"b.c` (x INT)"));
    // Base tables only (no view), every name, in order.
    EXPECT_EQ(await(adapter->listTables(database, std::nullopt)),
              (QStringList{QStringLiteral("a\"b.c"), QStringLiteral("bad name"), QStringLiteral("orders"),
                           QStringLiteral("users")}));
    // A name that only looks like SQL is a database that does not exist.
    EXPECT_EQ(await(adapter->listTables(QStringLiteral("x' OR '1'='1"), std::nullopt)), QStringList());
    // Too long, holding a NUL character, and null: each must be refused with an ArgumentError. Any
    // other exception passes the catch and fails the test.
    for (const QString& bad : {QString(129, u'd'), QStringLiteral("a") + QChar(u'\0'), QString()}) {
        try {
            await(adapter->listTables(bad, std::nullopt));
            FAIL() << bad.toStdString();
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("非法数据库名"));
        }
    }
}

TEST_F(MysqlCatalogTest, ColumnsComeWithTypeKeyDefaultAndExtra) {
    makeTables();
    const QList<DbColumnMeta> columns = await(adapter->listColumns(database, QStringLiteral("users")));
    // An ASSERT, since the indexes up to 3 below would run past the end of a shorter list.
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(columns[0], (DbColumnMeta{QStringLiteral("id"), QStringLiteral("int(10) unsigned"), false,
                                        QStringLiteral("PRI"), std::nullopt, QStringLiteral("auto_increment")}));
    EXPECT_EQ(columns[1], (DbColumnMeta{QStringLiteral("email"), QStringLiteral("varchar(80)"), false,
                                        QStringLiteral("UNI"), std::nullopt, QString()}));
    EXPECT_EQ(columns[2].name, QStringLiteral("nick"));
    EXPECT_TRUE(columns[2].nullable);
    // MariaDB gives the default as an SQL expression, so the quotes belong to the value.
    EXPECT_EQ(columns[2].defaultValue, QStringLiteral("'anon'"));
    EXPECT_EQ(columns[3].key, QStringLiteral("MUL"));
    EXPECT_TRUE(columns[0].isPrimary());
    EXPECT_FALSE(columns[1].isPrimary());
    // What looks like SQL is only the name of a table that does not exist.
    EXPECT_EQ(await(adapter->listColumns(database, QStringLiteral("users; DROP TABLE users"))), QList<DbColumnMeta>());
    // Reading the four columns again shows that the DROP inside the name was not run.
    EXPECT_EQ(await(adapter->listColumns(database, QStringLiteral("users"))).size(), 4);
    EXPECT_THROW(await(adapter->listColumns(database, QString())), ArgumentError);
}

TEST_F(MysqlCatalogTest, CatalogueRowsAreReadWhateverTheLetterCaseOfTheirLabels) {
    // MySQL 8 labels information_schema columns in upper case; the same statement with upper-case aliases stands in.
    makeTables();
    const VirelQueryResult upper = await(adapter->query(
        QStringLiteral("SELECT column_name AS COLUMN_NAME, data_type AS DATA_TYPE, is_nullable AS IS_NULLABLE, "
                       "column_key AS COLUMN_KEY, column_default AS COLUMN_DEFAULT, extra AS EXTRA, column_type AS "
                       "COLUMN_TYPE FROM information_schema.columns WHERE table_schema = '%1' AND table_name = 'users' "
                       "ORDER BY ordinal_position")
            .arg(database),
        std::nullopt));
    // Guards the test itself: had the labels come back in lower case, the comparison below would
    // prove nothing about letter case.
    ASSERT_EQ(upper.columns.first(), QStringLiteral("COLUMN_NAME"));
    EXPECT_EQ(mysqlColumnMetas(upper), await(adapter->listColumns(database, QStringLiteral("users"))));

    // UTC_OFFSET is the session's local time minus UTC in seconds, for example 28800 at +08:00.
    // The two times are given in the session's zone, so they need it to become instants.
    const VirelQueryResult tableUpper = await(adapter->query(
        QStringLiteral("SELECT engine AS ENGINE, table_type AS TABLE_TYPE, table_collation AS TABLE_COLLATION, "
                       "table_comment AS TABLE_COMMENT, table_rows AS TABLE_ROWS, data_length AS DATA_LENGTH, "
                       "index_length AS INDEX_LENGTH, create_time AS CREATE_TIME, update_time AS UPDATE_TIME, "
                       "TIMESTAMPDIFF(SECOND, UTC_TIMESTAMP(), NOW()) AS UTC_OFFSET FROM "
                       "information_schema.tables WHERE table_schema = '%1' AND table_name = 'users'")
            .arg(database),
        std::nullopt));
    DbTableMeta fromUpper = mysqlTableMeta(database, QStringLiteral("users"), tableUpper);
    DbTableMeta meta = await(adapter->tableMeta(database, QStringLiteral("users"), std::nullopt));
    // The catalogue row has no CREATE text, while tableMeta adds it; it is cleared so that the
    // other fields can be compared as a whole.
    meta.createSql.reset();
    EXPECT_EQ(fromUpper, meta);
    EXPECT_EQ(fromUpper.engine, QStringLiteral("InnoDB"));
}

TEST_F(MysqlCatalogTest, TablePropertiesAndTheServersCreateText) {
    makeTables();
    const DbTableMeta users = await(adapter->tableMeta(database, QStringLiteral("users"), std::nullopt));
    EXPECT_EQ(users.schema, database);
    EXPECT_EQ(users.table, QStringLiteral("users"));
    EXPECT_EQ(users.engine, QStringLiteral("InnoDB"));
    EXPECT_EQ(users.tableType, QStringLiteral("BASE TABLE"));
    EXPECT_EQ(users.collation, QStringLiteral("utf8mb4_unicode_ci"));
    EXPECT_EQ(users.comment, QStringLiteral("people"));
    // InnoDB's row count is an estimate, so only its presence is checked.
    EXPECT_TRUE(users.rows.has_value());
    EXPECT_GT(users.dataBytes.value_or(0), 0);
    EXPECT_TRUE(users.indexBytes.has_value());
    ASSERT_TRUE(users.createdAt.has_value());
    EXPECT_TRUE(users.createdAt->isValid());
    ASSERT_TRUE(users.createSql.has_value());
    EXPECT_TRUE(users.createSql->startsWith(QStringLiteral("CREATE TABLE `users` (\n  `id` int(10) unsigned NOT NULL")))
        << users.createSql->toStdString();
    EXPECT_EQ(*users.createSql, await(adapter->createTableSql(database, QStringLiteral("users"))));

    // A view has no create time; its properties are read all the same.
    const DbTableMeta view = await(adapter->tableMeta(database, QStringLiteral("adults"), std::nullopt));
    EXPECT_EQ(view.tableType, QStringLiteral("VIEW"));
    EXPECT_FALSE(view.createdAt.has_value());
    EXPECT_FALSE(view.engine.has_value());

    // No catalogue row: schema and table only.
    DbTableMeta bare;
    // All other fields stay at their defaults, so tableMeta must fill in nothing else, and must
    // not fail as createTableSql does for the same missing name.
    bare.schema = database;
    bare.table = QStringLiteral("missing");
    EXPECT_EQ(await(adapter->tableMeta(database, QStringLiteral("missing"), std::nullopt)), bare);
}

TEST_F(MysqlCatalogTest, CreationAndUpdateTimesAreInstantsWhateverTheSessionsTimeZone) {
    admin(QStringLiteral("CREATE TABLE stamped (id INT PRIMARY KEY) ENGINE=InnoDB"));
    // InnoDB has no update time for a table until its rows change, so without this row the check
    // on updated would fail.
    admin(QStringLiteral("INSERT INTO stamped VALUES (1)"));
    // The instants as the server writes them in UTC.
    admin(QStringLiteral("SET time_zone = '+00:00'"));
    const VirelQueryResult stamps =
        admin(QStringLiteral("SELECT create_time, update_time FROM information_schema.tables WHERE table_schema = "
                             "DATABASE() AND table_name = 'stamped'"));
    ASSERT_EQ(stamps.rows.size(), 1);
    // Keeps the date and clock time and only labels them UTC, without converting: 12:00 in the
    // cell becomes 12:00 UTC.
    const auto utc = [](const QVariant& cell) {
        const QDateTime wall = cell.toDateTime();
        return QDateTime(wall.date(), wall.time(), Qt::UTC);
    };
    const QDateTime created = utc(stamps.rows[0].value(0));
    const QDateTime updated = utc(stamps.rows[0].value(1));
    ASSERT_TRUE(created.isValid());
    ASSERT_TRUE(updated.isValid());

    // The screen's own session in zones east and west of UTC: the same instants, and the zone stays the user's.
    for (const QString& zone : {QStringLiteral("+08:00"), QStringLiteral("-05:00"), QStringLiteral("+00:00")}) {
        // Set through the adapter, so that it reaches the session that tableMeta reads in. A table
        // created at 12:00 UTC then shows 20:00 at +08:00 and 07:00 at -05:00, and both must come
        // back as 12:00 UTC.
        await(adapter->query(QStringLiteral("SET time_zone = '%1'").arg(zone), std::nullopt));
        const DbTableMeta meta = await(adapter->tableMeta(database, QStringLiteral("stamped"), std::nullopt));
        EXPECT_EQ(meta.createdAt, created) << zone.toStdString();
        EXPECT_EQ(meta.updatedAt, updated) << zone.toStdString();
        // QDateTime compares instants, so a local time could pass the equality above; the UTC
        // label needs its own check.
        EXPECT_EQ(meta.createdAt->timeSpec(), Qt::UTC);
        const VirelQueryResult kept = await(adapter->query(QStringLiteral("SELECT @@session.time_zone"), std::nullopt));
        EXPECT_EQ(kept.rows.value(0).value(0).toString(), zone);
    }
}

TEST_F(MysqlCatalogTest, CreateTextOfAMissingTablePassesTheServersErrorOn) {
    try {
        await(adapter->createTableSql(database, QStringLiteral("missing")));
        FAIL() << "a missing table had a CREATE text";
    } catch (const MysqlError& e) {
        EXPECT_EQ(e.number(), 1146u);
        EXPECT_EQ(e.sqlState(), QStringLiteral("42S02"));
        EXPECT_EQ(e.text(), QStringLiteral("MySQL error 1146 (42S02): Table '%1.missing' doesn't exist").arg(database));
    }
    // A backtick is part of the one quoted name: the server looks for that table.
    try {
        // If the backtick were not escaped it would close the quoted name, and the server would
        // report a syntax error instead of 1146.
        await(adapter->createTableSql(database, QStringLiteral("a`b")));
        FAIL() << "a missing table had a CREATE text";
    } catch (const MysqlError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("MySQL error 1146 (42S02): Table '%1.a`b' doesn't exist").arg(database));
    }
    EXPECT_THROW(await(adapter->createTableSql(database, QString(129, u't'))), ArgumentError);
}

TEST_F(MysqlCatalogTest, CreateTextIsNotCutAtTheCellLimit) {
    QStringList columns;
    // Each definition in the CREATE text takes at least 35 characters (a name of 25 or more, two
    // backticks, a space and int(11)), so 400 of them give over 14000, well past the 8192 checked
    // below.
    for (int i = 0; i < 400; ++i) columns.append(QStringLiteral("column_with_a_long_name_%1 INT").arg(i));
    admin(QStringLiteral("CREATE TABLE wide (") + columns.join(QStringLiteral(", ")) + u')');
    const QString text = await(adapter->createTableSql(database, QStringLiteral("wide")));
    EXPECT_GT(text.size(), 8192);
    // The last column must be there too: length alone would not show that the end of the text
    // survived.
    EXPECT_TRUE(text.contains(QStringLiteral("`column_with_a_long_name_399` int(11)")));
}

}  // namespace
}  // namespace virel::test
