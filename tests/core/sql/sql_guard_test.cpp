/*
 * Pins down how SqlGuard classifies, strips and quotes SQL text for PostgreSQL and MySQL. After a
 * first test that calls isDangerous directly, the danger tests pass rows of a text and two
 * expected answers, PostgreSQL before MySQL, so a row whose answers differ marks a place where the
 * two servers read the same characters differently. The stripping test feeds stripComments its own
 * expected output again. The name tests pair each predicate with its quoting functions: a name the
 * predicate refuses must make them throw ArgumentError.
 */
#include "app/core/sql/sql_guard.h"
#include "app/core/errors/virel_exception.h"
#include "tests/core/sql/sql_guard_rows.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

// Each keyword is tried in three places: at the very start, in capitals after blanks and before a
// tab, and as the head of a second statement behind a harmless SELECT.
TEST(SqlGuardDangerous, WriteAndAdministrationHeadsInAnyCase) {
    // The list mixes keywords of both servers and expects each to be refused on both. `vacuum`
    // therefore counts on MySQL and `handler` on PostgreSQL, although those servers have no such
    // statement.
    const char* heads[] = {"drop",    "truncate", "alter",    "delete", "update",  "insert",   "replace", "create",
                           "grant",   "revoke",   "call",     "exec",   "execute", "load",     "import",  "attach",
                           "detach",  "do",       "merge",    "copy",   "vacuum",  "reindex",  "analyze", "rename",
                           "comment", "handler",  "lock",     "unlock", "kill",    "shutdown", "prepare", "deallocate",
                           "purge",   "reset",    "start",    "stop",   "xa",      "change",   "flush",   "optimize",
                           "repair",  "install",  "uninstall"};
    for (const char* h : heads) {
        const QString word = QString::fromLatin1(h);
        // For `drop` the texts are `drop x`, a blank-led `DROP` followed by a tab, and `SELECT 1;
        // drop x`. The last one fails if only the first statement's head is examined.
        for (const QString& sql :
             {word + QStringLiteral(" x"), QStringLiteral("  ") + word.toUpper() + QStringLiteral("\tx"),
              QStringLiteral("SELECT 1; ") + word + QStringLiteral(" x")}) {
            EXPECT_TRUE(SqlGuard::isDangerous(sql, pg)) << sql.toStdString();
            EXPECT_TRUE(SqlGuard::isDangerous(sql, my)) << sql.toStdString();
        }
        // Only a whole first word counts.
        EXPECT_FALSE(SqlGuard::isDangerous(QStringLiteral("SELECT * FROM ") + word + QStringLiteral("_log"), pg)) << h;
        // Here the keyword is the beginning of the first word itself, as in `drop_log`, so a
        // comparison by prefix instead of by whole token would fail.
        EXPECT_FALSE(SqlGuard::isDangerous(word + QStringLiteral("_log"), my)) << h;
    }
}

TEST(SqlGuardDangerous, TheRulesOfTheStatementList) {
    // The two long rows fix the limit on statements: eight SELECTs pass, nine are refused although
    // each one is harmless. The WITH row that ends in DELETE shows that the head alone does not
    // decide, since the writing verb comes after the common table expression. `xp_cmdshell` counts
    // even without a parenthesis.
    expectGuardRows({
        {"SELECT 1", false, false},
        {"select * from users where name = 'x'", false, false},
        {"WITH x AS (SELECT id FROM t) DELETE FROM t WHERE id IN (SELECT id FROM x)", true, true},
        {"WITH a AS (SELECT 1) SELECT * FROM a", false, false},
        {"/* harmless */ DROP TABLE t", true, true},
        {"-- note\nDROP TABLE t", true, true},
        {"SELECT 1;SELECT 1;SELECT 1;SELECT 1;SELECT 1;SELECT 1;SELECT 1;SELECT 1", false, false},
        {"SELECT 1;SELECT 1;SELECT 1;SELECT 1;SELECT 1;SELECT 1;SELECT 1;SELECT 1;SELECT 1", true, true},
        {"SELECT 1;;; ;SELECT 2;", false, false},
        {"SELECT sleep(5)", true, true},
        {"SELECT pg_sleep(1)", true, true},
        {"SELECT benchmark(1000000, md5('x'))", true, true},
        {"SELECT * FROM t INTO OUTFILE '/tmp/x'", true, true},
        {"SELECT * FROM t INTO DUMPFILE '/tmp/x'", true, true},
        {"COPY t FROM PROGRAM 'id'", true, true},
        {"SELECT dblink_exec('dbname=x', 'DROP TABLE t')", true, true},
        {"SET GLOBAL max_connections = 1", true, true},
        {"SET PERSIST max_connections = 1", true, true},
        {"SELECT xp_cmdshell", true, true},
    });
}

// A call is a call whatever follows its parenthesis: the usual form of a file read passes a string.
TEST(SqlGuardDangerous, CallsCountWhateverFollowsTheParenthesis) {
    expectGuardRows({
        {"SELECT load_file('/etc/passwd')", true, true},
        {"SELECT pg_read_file('/etc/passwd')", true, true},
        {"SELECT lo_import('/etc/passwd')", true, true},
        {"SELECT sleep( 5)", true, true},
        {"SELECT pg_sleep (1)", true, true},
        {"SELECT sleep/**/(5)", true, true},
        {"SELECT pg_catalog.pg_read_file('/etc/passwd')", true, true},
        {"SELECT sleeping FROM t", false, false},
    });
}

// Comment markers inside strings, names and dollar quotes hide nothing; "#" is a comment only on MySQL.
TEST(SqlGuardDangerous, QuotesAndCommentsAreReadAsTheServerReadsThem) {
    expectGuardRows({
        {"SELECT '/*'; DELETE FROM t; SELECT '*/'", true, true},
        {"SELECT '--'; DELETE FROM t", true, true},
        {"SELECT 'it''s -- '; DELETE FROM t", true, true},
        {"SELECT \"--\"; DELETE FROM t", true, true},
        {"SELECT 1 AS `--`; DELETE FROM t", false, true},
        {"SELECT '#'; DELETE FROM t", true, true},
        {"SELECT 1 # 2; DROP TABLE t", true, false},
        {"SELECT '{\"a\":1}'::json #> '{a}'", false, false},
        {"SELECT 'a' -- ; DELETE FROM t", false, false},
        {"SELECT 'a' /* ; DELETE FROM t */", false, false},
        {"SELECT ';DROP TABLE t;'", false, false},
        {"SELECT 'it''s; DELETE FROM t'", false, false},
        {"SELECT \"a;b\" FROM t", false, false},
    });
}

// Many of these texts place a quote so that a wrong reading swallows the DELETE. In the `$tag$`
// row PostgreSQL ends its string at the second `$tag$` and meets the DELETE, but MySQL starts a
// string at the single quote and reads on to the last one.
TEST(SqlGuardDangerous, PostgresDollarQuotesNestedCommentsAndEscapeStrings) {
    // The two rows with `'a\'` belong together. With an ordinary backslash the first exposes its
    // DELETE and the second hides it; with an escaping backslash it is the other way round. Both
    // rows expect a refusal on both servers, so a single reading that finds danger must be enough.
    expectGuardRows({
        {"SELECT $$--$$; DELETE FROM t", true, true},
        {"SELECT $tag$ ' $tag$; DELETE FROM t; -- '", true, false},
        {"SELECT $a$ $b$ ' $a$; DELETE FROM t; -- '", true, false},
        {"SELECT $$; DELETE FROM t$$", false, true},
        {"SELECT $q$ /* $q$; DELETE FROM t; SELECT $q$ */ $q$", true, false},
        // PostgreSQL comments nest: the quote sits inside the comment.
        {"SELECT 1 /* /* */ ' */ ; DELETE FROM t; -- '", true, false},
        // A carriage return ends a PostgreSQL line comment.
        {"SELECT 1 -- x\r; DELETE FROM t", true, false},
        {"SELECT E'\\'--'; DELETE FROM t", true, true},
        // With standard strings the backslash is an ordinary character; with the old setting it escapes.
        {"SELECT 'a\\'; DELETE FROM t; -- '", true, true},
        {"SELECT 'a\\' , '; DELETE FROM t; -- '", true, true},
        // A dollar sign inside a name starts no quote, after a number it does.
        {"SELECT 1 AS a$b$; DELETE FROM t; SELECT $b$", true, true},
        {"SELECT 1=$b$ ' $b$; DELETE FROM t; -- '", true, false},
    });
}

TEST(SqlGuardDangerous, MysqlBackslashesDashesAndVersionedComments) {
    expectGuardRows({
        // The default escapes the quote: the DELETE stands outside the string.
        {"SELECT 'a\\' , '; DELETE FROM t; -- '", true, true},
        {"SELECT \"a\\\" , \"; DELETE FROM t; -- \"", false, true},
        // ANSI_QUOTES with backslash escapes: "..." is a name, '...' still escapes.
        {"SELECT 'x\\'' , \"y\\\" ; DELETE FROM t; -- \"'", true, true},
        // "--" followed by a digit is two minus signs on MySQL.
        {"SELECT 1--1; DELETE FROM t", false, true},
        {"SELECT 1; /*!DELETE FROM t */", false, true},
        {"/*!50000DROP TABLE t*/", false, true},
        {"/*M!100000 DROP TABLE t */", false, true},
        {"SELECT 1 /*!99999 ' */ ; DELETE FROM t; -- '", true, true},
        {"SELECT 1 # ; DROP TABLE t", true, false},
        {"SELECT 1 -- ; DROP TABLE t", false, false},
    });
}

TEST(SqlGuardDangerous, QuotedFunctionNamesAreSpelledOut) {
    // Code point 005f is the underscore, so both `U&` rows spell `pg_sleep`, the second with `!`
    // as its escape character. That name is known only after UESCAPE has been read, which stands
    // between the name and the parenthesis.
    expectGuardRows({
        {"SELECT \"pg_sleep\"(5)", true, true},
        {"SELECT \"pg_catalog\".\"pg_read_file\"('/etc/passwd')", true, true},
        {"SELECT U&\"pg\\005fsleep\"(5)", true, false},
        {"SELECT U&\"pg!005fsleep\" UESCAPE '!' (5)", true, false},
        {"SELECT `sleep`(5)", false, true},
        {"SELECT `load_file`('/etc/passwd')", false, true},
    });
}

TEST(SqlGuardDangerous, StatementsThatWriteBehindAReadingHead) {
    // `analyze` is refused as a head of its own, but behind EXPLAIN the explained statement
    // decides, so `EXPLAIN ANALYZE SELECT` passes. Without ANALYZE, MySQL only plans the DELETE,
    // hence the false for the FORMAT=JSON row. `SET @a = 1, GLOBAL ...` requires looking past the
    // first assignment, and `SELECT * INTO t2` creates a table on PostgreSQL.
    expectGuardRows({
        {"EXPLAIN ANALYZE DELETE FROM t", true, true},
        {"EXPLAIN (ANALYZE, BUFFERS) UPDATE t SET a = 1", true, true},
        {"EXPLAIN ANALYZE WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", true, true},
        {"EXPLAIN FORMAT=JSON DELETE FROM t", true, false},
        {"EXPLAIN ANALYZE SELECT * FROM t", false, false},
        {"DESCRIBE t", false, false},
        {"SELECT * INTO t2 FROM t", true, false},
        {"SELECT a INTO @x FROM t", true, false},
        {"SET @@global.max_connections = 1", false, true},
        {"SET @@GLOBAL.read_only = 0", false, true},
        {"SET PERSIST_ONLY max_connections = 1", false, true},
        {"SET @a = 1, GLOBAL max_connections = 1", false, true},
        {"SET PASSWORD FOR 'root'@'%' = 'x'", false, true},
        {"SET @a = 1", false, false},
        {"SET search_path = public", false, false},
    });
}

TEST(SqlGuardStripComments, KeepsStringsAndReadsTheDialect) {
    struct {
        const char* in;
        SqlDialect d;
        const char* out;
    } rows[] = {
        {"SELECT 1 -- c\nFROM t", pg, "SELECT 1  \nFROM t"},
        {"SELECT /* a */ 1", pg, "SELECT   1"},
        {"SELECT /* a /* b */ c */ 1", pg, "SELECT   1"},
        {"SELECT /* a /* b */ c */ 1", my, "SELECT   c */ 1"},
        {"SELECT '--x', \"/*\" -- c", pg, "SELECT '--x', \"/*\"  "},
        {"SELECT a #> b", pg, "SELECT a #> b"},
        {"SELECT 1 # c\nFROM t", my, "SELECT 1  \nFROM t"},
        {"SELECT 1--1", my, "SELECT 1--1"},
        {"SELECT $$ -- $$", pg, "SELECT $$ -- $$"},
        {"SELECT /*!50000 1 */", my, "SELECT   1  "},
        // Minus signs before a comment: "--" and a blank would start a MySQL comment that hides the rest.
        {"SELECT 5 --/* c */3", my, "SELECT 5 - - 3"},
        {"SELECT 5 ---/*!50000 3 */", my, "SELECT 5 - - -  3  "},
        {"SELECT 5 -/**/-/**/3", my, "SELECT 5 - - 3"},
        {"SELECT 5 - /* c */3", pg, "SELECT 5 -  3"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(SqlGuard::stripComments(QString::fromUtf8(r.in), r.d), QString::fromUtf8(r.out)) << r.in;
        // Stripped text holds no comment of its own.
        EXPECT_EQ(SqlGuard::stripComments(QString::fromUtf8(r.out), r.d), QString::fromUtf8(r.out)) << r.in;
    }
}

TEST(SqlGuardIdent, SafeNamesAndQuoting) {
    // 128 characters is the longest name accepted; the list of refused names holds the
    // 129-character neighbour.
    const QString max = QString(128, u'a');
    for (const QString& ok : {QStringLiteral("users"), QStringLiteral("_t1"), QStringLiteral("public.users"), max}) {
        EXPECT_TRUE(SqlGuard::isSafeIdent(ok)) << ok.toStdString();
    }
    // `a.b.c` exceeds the single qualifier allowed, and `a.` and `.a` leave one part empty.
    // `abc\n` catches a pattern whose end anchor also matches before a final newline.
    for (const QString& bad : {QString(), QString(129, u'a'), QStringLiteral("a.b.c"), QStringLiteral("1abc"),
                               QStringLiteral("a b"), QStringLiteral("a\""), QStringLiteral("abc\n"),
                               QStringLiteral("a."), QStringLiteral(".a"), QStringLiteral("名字")}) {
        EXPECT_FALSE(SqlGuard::isSafeIdent(bad)) << bad.toStdString();
        // A try block stands here because the message is compared too, which EXPECT_THROW cannot
        // do. ADD_FAILURE reports a call that returns instead of throwing.
        try {
            SqlGuard::quotePgIdent(bad);
            ADD_FAILURE() << "quoted " << bad.toStdString();
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("非法标识符"));
        }
        EXPECT_THROW(SqlGuard::quoteMysqlIdent(bad), ArgumentError);
    }
    // Each part is quoted separately and the dot stays outside the quotes, otherwise the server
    // would look for one table named `public.users`. Letter case is kept, as `Users` shows.
    EXPECT_EQ(SqlGuard::quotePgIdent(QStringLiteral("public.users")), QStringLiteral("\"public\".\"users\""));
    EXPECT_EQ(SqlGuard::quoteMysqlIdent(QStringLiteral("shop.orders")), QStringLiteral("`shop`.`orders`"));
    EXPECT_EQ(SqlGuard::quotePgIdent(QStringLiteral("Users")), QStringLiteral("\"Users\""));
}

TEST(SqlGuardIdent, CatalogueNamesAreQuotedWhole) {
    // Only the dialect's own quote character is doubled: `a"b.c` becomes `"a""b.c"` on PostgreSQL
    // but keeps its one double quote between MySQL backticks. Without the doubling, `x" OR "1"="1`
    // would end the name early and the remainder would be read as SQL.
    const struct {
        QString name;
        // Null skips both quoting comparisons; the 128-character row checks only that the length
        // is accepted.
        const char* pg;
        const char* mysql;
    } rows[] = {
        {QStringLiteral("orders"), R"("orders")", "`orders`"},
        {QStringLiteral("shop-prod"), R"("shop-prod")", "`shop-prod`"},
        {QStringLiteral("销售"), R"("销售")", "`销售`"},
        // A dot is part of the one name, never a qualifier.
        {QStringLiteral("a\"b.c"), R"("a""b.c")", "`a\"b.c`"},
        {QStringLiteral("q`t"), R"("q`t")", "`q``t`"},
        {QStringLiteral("x\" OR \"1\"=\"1"), R"("x"" OR ""1""=""1")", "`x\" OR \"1\"=\"1`"},
        {QStringLiteral("a` = 1, `b"), R"("a` = 1, `b")", "`a`` = 1, ``b`"},
        {QStringLiteral(" "), R"(" ")", "` `"},
        {QString(128, u'n'), nullptr, nullptr},
    };
    for (const auto& r : rows) {
        EXPECT_TRUE(SqlGuard::isQuotableName(r.name)) << r.name.toStdString();
        if (!r.pg) continue;
        EXPECT_EQ(SqlGuard::quotePgName(r.name), QString::fromUtf8(r.pg));
        EXPECT_EQ(SqlGuard::quoteMysqlName(r.name), QString::fromUtf8(r.mysql));
    }
    // The last name is three characters long with a NUL in the middle, so a check that stops where
    // a C string ends would see just `a` and accept it.
    for (const QString& bad :
         {QString(), QString(129, u'n'), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")}) {
        EXPECT_FALSE(SqlGuard::isQuotableName(bad));
        // Both quoting functions have the same signature, so one loop over their pointers holds
        // them to the same refusal and message.
        for (auto quote : {&SqlGuard::quotePgName, &SqlGuard::quoteMysqlName}) {
            try {
                quote(bad);
                ADD_FAILURE() << "quoted " << bad.size() << " characters";
            } catch (const ArgumentError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("非法标识符"));
            }
        }
    }
}

}  // namespace
}  // namespace virel
