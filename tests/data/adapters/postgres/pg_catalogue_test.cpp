/*
 * Creates schemas and tables through the admin session and compares what the adapter reports about
 * them: schema and table lists, column descriptions, the rebuilt CREATE TABLE text and the table
 * properties. The calls treat a missing table differently: listColumns gives an empty list,
 * tableMeta gives a record with only the names, and createTableSql throws. Names that cannot be
 * used as identifiers are refused earlier, which the last test shows on an adapter that was never
 * connected.
 */
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/support/coro.h"

namespace virel::test {
namespace {

class PgCatalogueTest : public PostgresAdapterTest {};

TEST_F(PgCatalogueTest, SchemasAndTablesWithEveryNameTheServerKeeps) {
    // A schema belongs to the whole database and not to the fixture's schema, so it gets a name of
    // its own. The space in it means that it exists only if quoted.
    const QString odd = uniqueName(QStringLiteral("odd name "));
    admin->exec(QStringLiteral("CREATE SCHEMA \"%1\"").arg(odd));
    admin->exec(
        QStringLiteral("CREATE TABLE %1 (a int); CREATE TABLE %2 (a int); CREATE TABLE %3.\"bad-name\" (a int); "
                       "CREATE VIEW %4 AS SELECT 1 AS a")
            .arg(q("zeta"), q("alpha"), schema, q("a_view")));
    const QStringList schemas = await(adapter->listSchemas(std::nullopt));
    // The list has already been read, so the schema can go before the checks look at it.
    admin->exec(QStringLiteral("DROP SCHEMA \"%1\"").arg(odd));
    EXPECT_TRUE(schemas.contains(schema));
    EXPECT_TRUE(schemas.contains(QStringLiteral("public")));
    EXPECT_TRUE(schemas.contains(odd));
    EXPECT_FALSE(schemas.contains(QStringLiteral("pg_catalog")));
    EXPECT_FALSE(schemas.contains(QStringLiteral("information_schema")));

    // Base tables only, sorted by the server.
    EXPECT_EQ(await(adapter->listTables(std::nullopt, schema)),
              (QStringList{QStringLiteral("alpha"), QStringLiteral("bad-name"), QStringLiteral("zeta")}));
    // A name that only looks like SQL is a schema that does not exist.
    EXPECT_EQ(await(adapter->listTables(std::nullopt, QStringLiteral("x'; DROP"))), QStringList());
    // A null name is an argument error, unlike the unknown but usable name above, which just has
    // no tables.
    EXPECT_EQ(argumentMessage([&] { await(adapter->listTables(std::nullopt, QString())); }),
              QStringLiteral("非法 schema 名"));
}

TEST_F(PgCatalogueTest, OneRowPerColumnAlsoForAColumnInSeveralKeys) {
    // In child, id is in a foreign key, a unique key and the primary key, and code is in a foreign
    // key and the primary key. A plain join of columns to their constraints would list id three
    // times. The constraint in other can share the name child_pkey because PostgreSQL keeps
    // constraint names per table and a foreign key creates no index whose name would clash.
    admin->exec(
        QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, code text UNIQUE);"
                       "CREATE TABLE %2 (id int REFERENCES %1 (id), code text REFERENCES %1 (code), n int NOT NULL "
                       "DEFAULT 7, UNIQUE (id, n), PRIMARY KEY (id, code));"
                       // A key of another table named like child's primary key must not make its column primary.
                       "CREATE TABLE %3 (id int, CONSTRAINT child_pkey FOREIGN KEY (id) REFERENCES %1 (id))")
            .arg(q("parent"), q("child"), q("other")));
    const QList<DbColumnMeta> columns = await(adapter->listColumns(schema, QStringLiteral("child"), std::nullopt));
    ASSERT_EQ(columns.size(), 3);
    // The CREATE statement does not say NOT NULL for id or code; being in the primary key makes
    // them so.
    EXPECT_EQ(columns[0], (DbColumnMeta{QStringLiteral("id"), QStringLiteral("integer"), false, QStringLiteral("PRI"),
                                        std::nullopt, QString()}));
    EXPECT_EQ(columns[1], (DbColumnMeta{QStringLiteral("code"), QStringLiteral("text"), false, QStringLiteral("PRI"),
                                        std::nullopt, QString()}));
    // Being in a unique key does not count as primary, so the key text of n is empty. Its default
    // arrives as the server's expression text, 7.
    EXPECT_EQ(columns[2], (DbColumnMeta{QStringLiteral("n"), QStringLiteral("integer"), false, QString(),
                                        QStringLiteral("7"), QString()}));
    const QList<DbColumnMeta> other = await(adapter->listColumns(schema, QStringLiteral("other")));
    ASSERT_EQ(other.size(), 1);
    EXPECT_FALSE(other[0].isPrimary());
    EXPECT_TRUE(other[0].nullable);

    // A name that is no table's has no columns; one that no server keeps is refused.
    EXPECT_EQ(await(adapter->listColumns(schema, QStringLiteral("a b"))), QList<DbColumnMeta>());
    EXPECT_EQ(argumentMessage([&] { await(adapter->listColumns(schema, QString())); }), QStringLiteral("非法标识符"));
}

// The text is rebuilt from the catalogue and does not repeat the statement that was run: serial
// comes back as an integer with NOT NULL and a nextval default.
TEST_F(PgCatalogueTest, TheCreateTextByteForByte) {
    admin->exec(QStringLiteral("CREATE TABLE %1 (id serial primary key, name text)").arg(q("users")));
    // The server writes the schema in front of the sequence only when that schema is not on the
    // session's search path, and without quotes only when the name needs none. The expected text
    // relies on both.
    const QString expected = QStringLiteral(
                                 "CREATE TABLE \"%1\".\"users\" (\n"
                                 "  \"id\" integer NOT NULL DEFAULT nextval('%1.users_id_seq'::regclass),\n"
                                 "  \"name\" text,\n"
                                 "  PRIMARY KEY (\"id\")\n"
                                 ");")
                                 .arg(schema);
    EXPECT_EQ(await(adapter->createTableSql(schema, QStringLiteral("users"))), expected);

    // Without a primary key there is no PRIMARY KEY line, so the last column must end without a
    // comma.
    admin->exec(QStringLiteral("CREATE TABLE %1 (a int, b varchar(10) NOT NULL)").arg(q("loose")));
    EXPECT_EQ(
        await(adapter->createTableSql(schema, QStringLiteral("loose"))),
        QStringLiteral("CREATE TABLE \"%1\".\"loose\" (\n  \"a\" integer,\n  \"b\" character varying NOT NULL\n);")
            .arg(schema));

    // FAIL leaves the test by returning, not by throwing, so the handler below sees only what
    // createTableSql raised.
    try {
        await(adapter->createTableSql(schema, QStringLiteral("missing")));
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("无法获取字段信息"));
    }
}

TEST_F(PgCatalogueTest, TableProperties) {
    // The 500 rows give the table data pages to measure and a known count for the estimate checked
    // after ANALYZE.
    admin->exec(QStringLiteral("CREATE TABLE %1 (id serial primary key, name text); COMMENT ON TABLE %1 IS 'the users';"
                               "INSERT INTO %1 (name) SELECT 'n' || g FROM generate_series(1, 500) g")
                    .arg(q("users")));
    const DbTableMeta fresh = await(adapter->tableMeta(schema, QStringLiteral("users"), std::nullopt));
    EXPECT_EQ(fresh.qualified(), schema + QStringLiteral(".users"));
    EXPECT_EQ(fresh.engine, QStringLiteral("PostgreSQL"));
    EXPECT_EQ(fresh.tableType, QStringLiteral("BASE TABLE"));
    EXPECT_EQ(fresh.comment, QStringLiteral("the users"));
    // Never analysed: the planner has no estimate, which is not a row count of -1.
    EXPECT_FALSE(fresh.rows.has_value());
    // An ASSERT, because the next lines dereference both values.
    ASSERT_TRUE(fresh.dataBytes && fresh.indexBytes);
    EXPECT_GT(*fresh.dataBytes, 0);
    EXPECT_GT(*fresh.indexBytes, 0);
    // PostgreSQL keeps no creation or change time for a table, so these stay empty instead of
    // holding a made-up value.
    EXPECT_FALSE(fresh.collation || fresh.createdAt || fresh.updatedAt);
    EXPECT_EQ(fresh.createSql, await(adapter->createTableSql(schema, QStringLiteral("users"))));

    // ANALYZE samples large tables, but one of 500 rows is read whole, so the estimate is exact
    // here.
    admin->exec(QStringLiteral("ANALYZE %1").arg(q("users")));
    EXPECT_EQ(await(adapter->tableMeta(schema, QStringLiteral("users"), std::nullopt)).rows,
              std::optional<qint64>(500));

    // A partitioned table is reported with the bare letter p, PostgreSQL's own relkind code for
    // it, where the ordinary table above gave BASE TABLE. Having no comment gives no value, not an
    // empty text.
    admin->exec(QStringLiteral("CREATE TABLE %1 (id int, part int) PARTITION BY LIST (part)").arg(q("parted")));
    const DbTableMeta parted = await(adapter->tableMeta(schema, QStringLiteral("parted"), std::nullopt));
    EXPECT_EQ(parted.tableType, QStringLiteral("p"));
    EXPECT_EQ(parted.comment, std::nullopt);

    // No error for a missing table. Comparing with a record that has only its two names set proves
    // that every other field kept its default, and the size label then shows a dash.
    const DbTableMeta missing = await(adapter->tableMeta(schema, QStringLiteral("missing"), std::nullopt));
    DbTableMeta namesOnly;
    namesOnly.schema = schema;
    namesOnly.table = QStringLiteral("missing");
    EXPECT_EQ(missing, namesOnly);
    EXPECT_EQ(missing.sizeLabel(), QStringLiteral("—"));
}

TEST_F(PgCatalogueTest, UnquotableNamesAreRefusedBeforeAnythingIsSent) {
    // An adapter that is not connected: the names must fail first.
    PostgresAdapter offline;
    // A NUL inside the name, 129 letters, and a null string. A C string ends at the first NUL, so
    // the first name would otherwise reach the server as a plain a.
    const QString bad[] = {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), QString(129, u'a'), QString()};
    for (const QString& name : bad) {
        EXPECT_EQ(argumentMessage([&] { await(offline.listColumns(name, QStringLiteral("t"))); }),
                  QStringLiteral("非法标识符"))
            << name.toStdString();
        // Here the bad name is the table's and the schema is fine; the calls around it put it in
        // the schema's place. Both positions must be checked.
        EXPECT_EQ(argumentMessage([&] { await(offline.tableMeta(QStringLiteral("s"), name, std::nullopt)); }),
                  QStringLiteral("非法标识符"));
        EXPECT_EQ(argumentMessage([&] { await(offline.createTableSql(name, QStringLiteral("t"))); }),
                  QStringLiteral("非法标识符"));
        // The list of allowed columns is empty as well, but the complaint is still about the name.
        EXPECT_EQ(argumentMessage([&] {
                      await(offline.browseTable({}, std::nullopt, true, {}, 10, 0, name, QStringLiteral("t")));
                  }),
                  QStringLiteral("非法标识符"));
        // listTables has its own wording for a bad schema name.
        EXPECT_EQ(argumentMessage([&] { await(offline.listTables(std::nullopt, name)); }),
                  QStringLiteral("非法 schema 名"));
    }
}

}  // namespace
}  // namespace virel::test
