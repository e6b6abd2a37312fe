/*
 * Pins the exact SQL text and parameter map that the row statement builders produce, without a
 * server. A builder takes keys or values as maps, checks and quotes the names, and returns SQL
 * with @ placeholders beside the values that belong to them. The CREATE TABLE text is built from
 * column metadata and returned as plain text. Refusals are told apart by exception type.
 */
#include "app/data/adapters/postgres/pg_row_statements.h"

#include "app/core/errors/virel_exception.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

// Changes and keys share one running counter, so no number is used twice: two changes take s0 and
// s1, and the only key continues with w2.
TEST(PgRowStatementsTest, UpdateNumbersTheKeysAfterTheChanges) {
    const PgNamedStatement s =
        pgUpdateRowStatement({{QStringLiteral("id"), 7}}, QStringLiteral("shop"), QStringLiteral("orders"),
                             {{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")}});
    // The inner SELECT with LIMIT 1 limits the edit to one row even if the key is not unique.
    // tableoid goes with ctid because a ctid repeats across partitions.
    EXPECT_EQ(s.sql, QStringLiteral("UPDATE \"shop\".\"orders\" SET \"a\" = @s0, \"b\" = @s1 WHERE (tableoid, ctid) = "
                                    "(SELECT tableoid, ctid FROM \"shop\".\"orders\" WHERE \"id\" = @w2 LIMIT 1)"));
    EXPECT_EQ(s.params,
              (QVariantMap{
                  {QStringLiteral("s0"), 1}, {QStringLiteral("s1"), QStringLiteral("x")}, {QStringLiteral("w2"), 7}}));
}

// The maps are QVariantMaps, which iterate in ascending key order, so the numbering depends on the
// names and not on the order in which a caller lists them.
TEST(PgRowStatementsTest, DeleteAndInsertShapes) {
    const PgNamedStatement d = pgDeleteRowStatement({{QStringLiteral("k1"), 1}, {QStringLiteral("t.k2"), 2}},
                                                    QStringLiteral("s"), QStringLiteral("t"));
    // A key is one column's name, quoted whole even with a dot in it.
    EXPECT_EQ(d.sql, QStringLiteral("DELETE FROM \"s\".\"t\" WHERE (tableoid, ctid) = (SELECT tableoid, ctid FROM "
                                    "\"s\".\"t\" WHERE \"k1\" = @p0 AND \"t.k2\" = @p1 LIMIT 1)"));
    EXPECT_EQ(d.params.keys(), (QStringList{QStringLiteral("p0"), QStringLiteral("p1")}));

    // A null value keeps its column and its placeholder; leaving it out would let the column's
    // default apply instead of NULL.
    const PgNamedStatement i = pgInsertRowStatement(QStringLiteral("s"), QStringLiteral("t"),
                                                    {{QStringLiteral("a"), 1}, {QStringLiteral("b"), QVariant()}});
    EXPECT_EQ(i.sql, QStringLiteral("INSERT INTO \"s\".\"t\" (\"a\", \"b\") VALUES (@v0, @v1)"));
    EXPECT_EQ(i.params, (QVariantMap{{QStringLiteral("v0"), 1}, {QStringLiteral("v1"), QVariant()}}));
}

TEST(PgRowStatementsTest, TheSchemaAndTableAreCheckedFirst) {
    // An unquotable table wins over a missing key: nothing about the edit is looked at before the names.
    try {
        // Both the table and the keys are unusable here, so the message tells which check ran
        // first.
        pgDeleteRowStatement({}, QStringLiteral("s"), QString());
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("非法标识符"));
    }
    // A 128-character column passes, 129 do not.
    EXPECT_NO_THROW(pgInsertRowStatement(QStringLiteral("s"), QStringLiteral("t"), {{QString(128, u'c'), 1}}));
    EXPECT_THROW(pgInsertRowStatement(QStringLiteral("s"), QStringLiteral("t"), {{QString(129, u'c'), 1}}),
                 ArgumentError);
    // Names the server allows are quoted whole, a quote inside doubled and a dot kept inside.
    const PgNamedStatement odd =
        pgInsertRowStatement(QStringLiteral("销售"), QStringLiteral("a\"b.c"), {{QStringLiteral("t;"), 1}});
    // The table name a"b.c becomes "a""b.c": one identifier with its inner quote doubled, not a
    // schema and a table split at the dot. The semicolon in the column name is likewise harmless
    // inside quotes.
    EXPECT_EQ(odd.sql, QStringLiteral(R"(INSERT INTO "销售"."a""b.c" ("t;") VALUES (@v0))"));
}

// The metadata marks key columns as PRI in either letter case, and two of them must end up in one
// combined PRIMARY KEY clause.
TEST(PgRowStatementsTest, CreateTextLayout) {
    const QList<DbColumnMeta> columns{
        {QStringLiteral("id"), QStringLiteral("bigint"), false, QStringLiteral("PRI"), QStringLiteral("1"), {}},
        {QStringLiteral("code"), QStringLiteral("text"), false, QStringLiteral("pri"), QString(), {}},
        {QStringLiteral("note"), QStringLiteral("text"), true, QString(), std::nullopt, {}}};
    // Only id has a DEFAULT: code carries a present but null string and note carries nullopt, and
    // neither yields a clause. NOT NULL follows from the false in the third field.
    EXPECT_EQ(pgCreateTableText(QStringLiteral("s"), QStringLiteral("t"), columns),
              QStringLiteral("CREATE TABLE \"s\".\"t\" (\n"
                             "  \"id\" bigint NOT NULL DEFAULT 1,\n"
                             "  \"code\" text NOT NULL,\n"
                             "  \"note\" text,\n"
                             "  PRIMARY KEY (\"id\", \"code\")\n"
                             ");"));
    // Any name the server keeps is quoted whole; only one no server keeps is refused.
    const QList<DbColumnMeta> odd{{QStringLiteral("bad \"name"), QStringLiteral("text"), true, {}, {}, {}}};
    // With no key column the PRIMARY KEY line is left out, and so is the comma that would precede
    // it.
    EXPECT_EQ(pgCreateTableText(QStringLiteral("s"), QStringLiteral("a.b"), odd),
              QStringLiteral("CREATE TABLE \"s\".\"a.b\" (\n  \"bad \"\"name\" text\n);"));
    const QList<DbColumnMeta> unnamed{{QString(), QStringLiteral("text"), true, {}, {}, {}}};
    EXPECT_THROW(pgCreateTableText(QStringLiteral("s"), QStringLiteral("t"), unnamed), ArgumentError);
    // An empty column list is a StateError, unlike a bad name, which is an ArgumentError.
    EXPECT_THROW(pgCreateTableText(QStringLiteral("s"), QStringLiteral("t"), {}), StateError);
}

}  // namespace
}  // namespace virel
