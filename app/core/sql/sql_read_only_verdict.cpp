/*
 * Judges whether a statement only reads, by lexing it once per reading and running the same chain
 * of checks on each token list. The chain first rejects text whose tokens cannot be relied on,
 * then narrows the text to one statement, matches its opening words against the permitted kinds,
 * and scans the whole statement for writing or locking words and for function calls. The first
 * check that objects supplies the reason shown to the user, and one refusing reading refuses the
 * text. Calls are judged against the server's catalogue on PostgreSQL and against fixed name lists
 * on MariaDB.
 */
#include "app/core/sql/sql_read_only_verdict.h"

#include "app/core/sql/sql_function_table.h"
#include "app/core/sql/sql_guard.h"
#include "app/core/sql/sql_lexer.h"
#include "app/core/sql/sql_spelled_names.h"
#include "app/core/text/utf16_text.h"

#include <QStringList>

#include <initializer_list>

namespace virel {
namespace {

using Tokens = QList<SqlToken>;

// Volatile in PostgreSQL 15's catalogue, yet they only read: the clock, random values, relation and database
// sizes and the WAL position. (txid_current_if_assigned and pg_current_xact_id_if_assigned are stable there and
// need no place here.)
constexpr const char* kHarmlessPg[] = {
    "random",           "clock_timestamp",        "timeofday",     "gen_random_uuid",
    "pg_relation_size", "pg_total_relation_size", "pg_table_size", "pg_indexes_size",
    "pg_database_size", "pg_current_wal_lsn",
};

// MariaDB built-ins that compute or read and change nothing (aggregates, window functions, strings, numbers,
// dates, JSON, dynamic columns, hashes, information about the session), and the reserved words and type names
// written like calls. Left out on purpose: sleep, benchmark, get_lock and the other lock calls but the two
// that only look, load_file, nextval, setval, last_insert_id (which sets the value when given one),
// master_pos_wait, master_gtid_wait.
const QSet<QString>& mysqlReadingFunctions() {
    // Built on the first call and never freed, so the returned reference stays valid until the
    // process ends. Lookups lower-case the name first, so an entry with a capital letter would
    // never match.
    static const auto* names = [] {
        const char* const list[] = {
            // aggregates and window functions
            "avg",
            "bit_and",
            "bit_or",
            "bit_xor",
            "count",
            "group_concat",
            "json_arrayagg",
            "json_objectagg",
            "max",
            "min",
            "std",
            "stddev",
            "stddev_pop",
            "stddev_samp",
            "sum",
            "var_pop",
            "var_samp",
            "variance",
            "percentile_cont",
            "percentile_disc",
            "median",
            "row_number",
            "rank",
            "dense_rank",
            "percent_rank",
            "cume_dist",
            "ntile",
            "lag",
            "lead",
            "first_value",
            "last_value",
            "nth_value",
            // control flow
            "if",
            "ifnull",
            "nullif",
            "coalesce",
            "isnull",
            "nvl",
            "nvl2",
            "greatest",
            "least",
            "interval",
            // strings
            "ascii",
            "bin",
            "bit_length",
            "char",
            "char_length",
            "character_length",
            "chr",
            "concat",
            "concat_ws",
            "elt",
            "export_set",
            "field",
            "find_in_set",
            "format",
            "from_base64",
            "hex",
            "insert",
            "instr",
            "lcase",
            "left",
            "length",
            "locate",
            "lower",
            "lpad",
            "ltrim",
            "make_set",
            "mid",
            "oct",
            "octet_length",
            "ord",
            "position",
            "quote",
            "repeat",
            "replace",
            "reverse",
            "right",
            "rpad",
            "rtrim",
            "soundex",
            "space",
            "strcmp",
            "substr",
            "substring",
            "substring_index",
            "to_base64",
            "trim",
            "ucase",
            "unhex",
            "upper",
            "weight_string",
            "regexp_instr",
            "regexp_replace",
            "regexp_substr",
            "sformat",
            "natural_sort_key",
            "to_char",
            "collation",
            "charset",
            "coercibility",
            "convert",
            "cast",
            "match",
            "against",
            "extractvalue",
            "updatexml",
            // numbers
            "abs",
            "acos",
            "asin",
            "atan",
            "atan2",
            "ceil",
            "ceiling",
            "conv",
            "cos",
            "cot",
            "crc32",
            "crc32c",
            "degrees",
            "exp",
            "floor",
            "ln",
            "log",
            "log10",
            "log2",
            "mod",
            "pi",
            "pow",
            "power",
            "radians",
            "rand",
            "round",
            "sign",
            "sin",
            "sqrt",
            "tan",
            "truncate",
            // dates and times
            "adddate",
            "addtime",
            "add_months",
            "convert_tz",
            "curdate",
            "current_date",
            "current_time",
            "current_timestamp",
            "curtime",
            "date",
            "date_add",
            "date_format",
            "date_sub",
            "datediff",
            "day",
            "dayname",
            "dayofmonth",
            "dayofweek",
            "dayofyear",
            "extract",
            "from_days",
            "from_unixtime",
            "get_format",
            "hour",
            "last_day",
            "localtime",
            "localtimestamp",
            "makedate",
            "maketime",
            "microsecond",
            "minute",
            "month",
            "monthname",
            "now",
            "period_add",
            "period_diff",
            "quarter",
            "sec_to_time",
            "second",
            "str_to_date",
            "subdate",
            "subtime",
            "sysdate",
            "time",
            "time_format",
            "time_to_sec",
            "timediff",
            "timestamp",
            "timestampadd",
            "timestampdiff",
            "to_days",
            "to_seconds",
            "unix_timestamp",
            "utc_date",
            "utc_time",
            "utc_timestamp",
            "week",
            "weekday",
            "weekofyear",
            "year",
            "yearweek",
            // JSON
            "json_array",
            "json_array_append",
            "json_array_insert",
            "json_compact",
            "json_contains",
            "json_contains_path",
            "json_depth",
            "json_detailed",
            "json_equals",
            "json_exists",
            "json_extract",
            "json_insert",
            "json_keys",
            "json_length",
            "json_loose",
            "json_merge",
            "json_merge_patch",
            "json_merge_preserve",
            "json_normalize",
            "json_object",
            "json_overlaps",
            "json_pretty",
            "json_query",
            "json_quote",
            "json_remove",
            "json_replace",
            "json_search",
            "json_set",
            "json_table",
            "json_type",
            "json_unquote",
            "json_valid",
            "json_value",
            // dynamic columns
            "column_add",
            "column_check",
            "column_create",
            "column_delete",
            "column_exists",
            "column_get",
            "column_json",
            "column_list",
            // hashes, compression, identifiers
            "aes_decrypt",
            "aes_encrypt",
            "compress",
            "uncompress",
            "uncompressed_length",
            "md5",
            "sha",
            "sha1",
            "sha2",
            "random_bytes",
            "uuid",
            "uuid_short",
            "sys_guid",
            "inet_aton",
            "inet_ntoa",
            "inet6_aton",
            "inet6_ntoa",
            "is_ipv4",
            "is_ipv6",
            "is_ipv4_compat",
            "is_ipv4_mapped",
            // the session and the server, read
            "connection_id",
            "current_role",
            "current_user",
            "database",
            "schema",
            "found_rows",
            "row_count",
            "session_user",
            "system_user",
            "user",
            "version",
            "lastval",
            "is_free_lock",
            "is_used_lock",
            "default",
            "name_const",
            // type names inside CAST and CONVERT
            "decimal",
            "dec",
            "numeric",
            "float",
            "double",
            "signed",
            "unsigned",
            "integer",
            "int",
            "datetime",
            "varchar",
            "binary",
        };
        auto* set = new QSet<QString>;
        for (const char* n : list) set->insert(QString::fromLatin1(n));
        return set;
    }();
    return *names;
}

// MariaDB words that an opening parenthesis may follow (also after a blank) without making a call: reserved
// words of the grammar, which no stored function can be called by unqualified.
const QSet<QString>& mysqlWordsBeforeParenthesis() {
    // A word listed here passes with or without a blank before the parenthesis, while a name found
    // only in mysqlReadingFunctions must touch it. A name that a stored function could also bear
    // therefore belongs in the other list. Entries must be lower case.
    static const auto* words = new QSet<QString>{
        QStringLiteral("in"),        QStringLiteral("exists"),
        QStringLiteral("values"),    QStringLiteral("from"),
        QStringLiteral("join"),      QStringLiteral("as"),
        QStringLiteral("over"),      QStringLiteral("using"),
        QStringLiteral("on"),        QStringLiteral("and"),
        QStringLiteral("or"),        QStringLiteral("not"),
        QStringLiteral("where"),     QStringLiteral("select"),
        QStringLiteral("all"),       QStringLiteral("any"),
        QStringLiteral("some"),      QStringLiteral("by"),
        QStringLiteral("distinct"),  QStringLiteral("when"),
        QStringLiteral("then"),      QStringLiteral("else"),
        QStringLiteral("is"),        QStringLiteral("like"),
        QStringLiteral("between"),   QStringLiteral("union"),
        QStringLiteral("intersect"), QStringLiteral("except"),
        QStringLiteral("having"),    QStringLiteral("xor"),
        QStringLiteral("regexp"),    QStringLiteral("rlike"),
        QStringLiteral("partition"), QStringLiteral("index"),
        QStringLiteral("key"),       QStringLiteral("columns"),
        QStringLiteral("against"),   QStringLiteral("match"),
        QStringLiteral("case"),      QStringLiteral("group"),
        QStringLiteral("div"),       QStringLiteral("mod"),
        QStringLiteral("if"),        QStringLiteral("char"),
        QStringLiteral("binary"),    QStringLiteral("convert"),
        QStringLiteral("cast"),      QStringLiteral("interval"),
        QStringLiteral("database"),  QStringLiteral("schema"),
        QStringLiteral("default"),   QStringLiteral("left"),
        QStringLiteral("right"),     QStringLiteral("repeat"),
        QStringLiteral("replace"),   QStringLiteral("with"),
        QStringLiteral("escape"),    QStringLiteral("straight_join"),
    };
    return *words;
}

// PostgreSQL words that an opening parenthesis may follow without calling a function of the catalogue: the
// grammar's own constructs, and type names with their modifiers.
const QSet<QString>& pgWordsBeforeParenthesis() {
    // forbiddenPgCall consults this list last, after the dangerous and the volatile names, so
    // adding a word here does not lift a refusal made by those. Entries must be lower case.
    static const auto* words = [] {
        const char* const list[] = {
            "in",           "exists",
            "any",          "all",
            "some",         "array",
            "row",          "values",
            "cast",         "coalesce",
            "greatest",     "least",
            "nullif",       "extract",
            "overlay",      "position",
            "substring",    "trim",
            "treat",        "normalize",
            "grouping",     "xmlelement",
            "xmlforest",    "xmlconcat",
            "xmlparse",     "xmlpi",
            "xmlroot",      "xmlserialize",
            "xmlexists",    "xmlattributes",
            "xmltable",     "columns",
            "passing",      "from",
            "join",         "as",
            "over",         "using",
            "on",           "and",
            "or",           "not",
            "where",        "select",
            "by",           "distinct",
            "when",         "then",
            "else",         "is",
            "like",         "ilike",
            "similar",      "between",
            "union",        "intersect",
            "except",       "having",
            "filter",       "within",
            "group",        "partition",
            "lateral",      "with",
            "tablesample",  "repeatable",
            "rows",         "materialized",
            "interval",     "numeric",
            "decimal",      "dec",
            "varchar",      "char",
            "character",    "varying",
            "timestamp",    "time",
            "bit",          "float",
            "case",         "escape",
            "offset",       "limit",
            "fetch",        "only",
            "cube",         "rollup",
            "sets",         "explain",
            "localtime",    "localtimestamp",
            "current_time", "current_timestamp",
            "collation",    "table",
            "return",
        };
        auto* set = new QSet<QString>;
        for (const char* n : list) set->insert(QString::fromLatin1(n));
        return set;
    }();
    return *words;
}

QString lowered(QStringView s) { return s.toString().toLower(); }

// Judges one text under one reading. It keeps references to the text and to the function lists, so
// both must outlive it. judge() has to fix the statement's token range before the other helpers
// run, because apart from unreadable() they look only inside that range.
class ReadOnlyJudge {
  public:
    ReadOnlyJudge(const QString& sql, const SqlReading& r, const SqlVolatileFunctions& f)
        : sql_(sql), r_(r), f_(f), t_(lexSql(sql, r)) {}

    // The order matters: the later checks rely on token boundaries, so unreadable() comes first,
    // and the range must be known before the kind is read. The kind is settled from the opening
    // words alone, which is why the two scans over the whole statement still follow it.
    SqlReadOnlyVerdict judge() {
        if (auto why = unreadable()) return SqlReadOnlyVerdict::refuse(*why);

        // Exactly one statement; semicolons after it only end it.
        qsizetype from = -1, to = -1;
        // Finds the first code token and the first semicolon after it; -1 means not found yet. In
        // ";; SELECT 1 ; ;" the leading semicolons are skipped, from is at SELECT and to at the
        // semicolon after 1, and the last one changes nothing. In "SELECT 1; DROP TABLE t" the
        // word DROP arrives when to is already set, so the text is refused.
        for (qsizetype k = 0; k < t_.size(); ++k) {
            if (t_[k].isGap()) continue;
            if (t_[k].isSymbol(sql_, u';')) {
                if (from >= 0 && to < 0) to = k;
                continue;
            }
            if (to >= 0) return SqlReadOnlyVerdict::refuse(QStringLiteral("只能执行一条语句"));
            if (from < 0) from = k;
        }
        // Reached by an empty text and by one made up of blanks, comments and semicolons.
        if (from < 0) return SqlReadOnlyVerdict::refuse(QStringLiteral("没有可执行的语句"));
        if (to < 0) to = t_.size();
        // From here on the statement is the half-open token range from_ to to_, without its
        // closing semicolon.
        from_ = from;
        to_ = to;

        const std::optional<Kind> kind = statementKind();
        if (!kind) {
            return SqlReadOnlyVerdict::refuse(
                QStringLiteral("只允许 SELECT、WITH、VALUES、TABLE、SHOW、DESCRIBE、EXPLAIN 和 HELP 语句"));
        }
        // HELP has been matched down to its single string, so nothing is left for the scans to
        // find.
        if (*kind == Kind::help) return SqlReadOnlyVerdict::allow();
        if (auto why = writesOrLocks()) return SqlReadOnlyVerdict::refuse(*why);
        if (auto why = forbiddenCall()) return SqlReadOnlyVerdict::refuse(*why);
        return SqlReadOnlyVerdict::allow();
    }

  private:
    // Queries and SHOW-like statements go through the same scans; only help skips them.
    enum class Kind { query, show, help };

    bool pg() const { return r_.dialect == SqlDialect::postgres; }
    // Gives to_ when no code token follows, and one more than to_ when k was already there.
    // Callers must therefore compare with < or >=, never with ==, or go through word() and
    // symbol(), which check the bounds.
    qsizetype next(qsizetype k) const {
        for (++k; k < to_ && t_[k].isGap(); ++k) {
        }
        return k;
    }
    // Gives from_ - 1 when nothing precedes k in the statement. That index is -1 or lies on a
    // blank, comment or semicolon before the statement, so a test for a word or a dot there fails
    // as it should.
    qsizetype previous(qsizetype k) const {
        for (--k; k >= from_ && t_[k].isGap(); --k) {
        }
        return k;
    }
    // An index outside the statement is simply no match, which lets callers chain next() and
    // previous() without checking each result.
    bool word(qsizetype k, QStringView w) const { return k >= 0 && k < to_ && t_[k].isWord(sql_, w); }
    bool word(qsizetype k, std::initializer_list<QStringView> ws) const {
        for (QStringView w : ws) {
            if (word(k, w)) return true;
        }
        return false;
    }
    bool symbol(qsizetype k, QChar c) const { return k >= 0 && k < to_ && t_[k].isSymbol(sql_, c); }
    // The token after the parenthesis that opens at k closes.
    qsizetype afterParentheses(qsizetype k) const {
        // k must be on an opening parenthesis. For "(a, (b)) AS" the depth runs 1, 2, 1, 0 and the
        // result is the index of AS. Parentheses inside strings and quoted names belong to those
        // tokens and are not counted. If the closing one is missing the result is to_, where every
        // word() or symbol() test fails.
        int depth = 0;
        for (; k < to_; ++k) {
            if (t_[k].isSymbol(sql_, u'(')) ++depth;
            if (t_[k].isSymbol(sql_, u')') && --depth == 0) return next(k);
        }
        return to_;
    }

    // What the server may read differently from the guard, or what the guard cannot read at all.
    std::optional<QString> unreadable() const {
        // Looks at the whole text, not just the statement, since it runs before the range is set;
        // a marker in a comment before or after the statement counts too. PostgreSQL text is
        // checked only for unterminated tokens, because its comments have no executable form and
        // the lexer already follows their nesting.
        for (const SqlToken& tok : t_) {
            if (tok.unterminated) return QStringLiteral("文本无法完整解析：字符串、名称或注释没有结束");
            if (pg()) continue;
            const QStringView text = tok.text(sql_);
            // The same comment is a versionedOpen token in a reading that runs it and an ordinary
            // block comment in one that skips it. Testing both forms gives the same refusal either
            // way.
            if (tok.kind == SqlTokenKind::versionedOpen ||
                (tok.kind == SqlTokenKind::blockComment && (text.startsWith(u"/*!") || text.startsWith(u"/*M!")))) {
                return QStringLiteral("含有 MariaDB 可执行注释（/*! 或 /*M!）");
            }
            // MariaDB nests a comment level inside a versioned comment it skips, but not elsewhere.
            if (tok.kind == SqlTokenKind::blockComment && text.mid(2).contains(u"/*")) {
                return QStringLiteral("含有嵌套注释");
            }
            // A session in MSSQL mode reads [...] as a quoted name.
            if (tok.kind == SqlTokenKind::symbol && (sql_[tok.begin] == u'[' || sql_[tok.begin] == u']')) {
                return QStringLiteral("含有无法识别的引号（[ ]）");
            }
        }
        return std::nullopt;
    }

    // A SELECT, WITH, VALUES or (PostgreSQL) TABLE at k, behind any opening parentheses. MariaDB has no TABLE
    // statement: there the word begins ANALYZE TABLE and the like.
    bool queryAt(qsizetype k) const {
        while (symbol(k, u'(')) k = next(k);
        // The parentheses are skipped on this function's own copy of k, so "((SELECT 1))" counts
        // as a query while the caller's index stays on the first parenthesis.
        return word(k, {u"select", u"with", u"values"}) || (pg() && word(k, u"table"));
    }

    // Matches only the opening words and yields nothing for a statement outside the permitted
    // kinds. A kind is not yet permission: "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d"
    // is a query here and is refused later by writesOrLocks.
    std::optional<Kind> statementKind() const {
        qsizetype k = from_;
        if (queryAt(k)) return Kind::query;
        if (word(k, u"show")) return Kind::show;
        if (pg()) {
            if (!word(k, u"explain")) return std::nullopt;
            // EXPLAIN ANALYZE really executes its statement, so what follows the options must
            // itself be a query. In "EXPLAIN (ANALYZE) SELECT 1" the parenthesis opens no query
            // and is skipped as a whole; in "EXPLAIN (SELECT 1)" it does, and k stays on it.
            k = next(k);
            // EXPLAIN (ANALYZE, FORMAT JSON) ...: an option list right after the keyword, unless it opens the query.
            if (symbol(k, u'(') && !queryAt(k)) k = afterParentheses(k);
            while (word(k, {u"analyze", u"analyse", u"verbose"})) k = next(k);
            return queryAt(k) ? std::optional(Kind::query) : std::nullopt;
        }
        // HELP 'topic': one string and nothing more.
        if (word(k, u"help")) {
            // When HELP stands alone, topic is to_ and the bounds test stops the lookup before the
            // token list is indexed.
            const qsizetype topic = next(k);
            const bool one = topic < to_ && t_[topic].kind == SqlTokenKind::string && next(topic) >= to_;
            return one ? std::optional(Kind::help) : std::nullopt;
        }
        if (word(k, u"analyze")) {
            // MariaDB's ANALYZE runs the statement it is given, so only a query may follow.
            // "ANALYZE TABLE t" is turned down here because queryAt does not accept TABLE for this
            // dialect.
            k = mysqlFormat(next(k));
            return queryAt(k) ? std::optional(Kind::query) : std::nullopt;
        }
        if (!word(k, {u"explain", u"describe", u"desc"})) return std::nullopt;
        k = next(k);
        while (word(k, {u"extended", u"partitions"})) k = next(k);
        k = mysqlFormat(k);
        if (queryAt(k)) return Kind::query;
        // EXPLAIN of a write runs nothing, but the server refuses it inside a read-only transaction all the same.
        // EXPLAIN FOR CONNECTION n, and DESCRIBE table [column].
        if (word(k, u"for") && word(next(k), u"connection")) return Kind::show;
        // Must stand before the next test, which accepts a spelled name as the table to describe
        // and could take ANALYZE for one.
        if (word(k, u"analyze")) return std::nullopt;
        // The name test does not tell a table from a keyword, so "EXPLAIN DELETE FROM t" may pass
        // as a description here. writesOrLocks still refuses it for the word DELETE.
        if (k < to_ && spelledName(sql_, t_, k, r_)) return Kind::show;
        return std::nullopt;
    }

    // Steps over an optional FORMAT clause, with or without the equals sign. In "FORMAT = JSON
    // SELECT 1" k moves from FORMAT to the sign, to JSON, and the result is SELECT. Without the
    // clause k comes back unchanged; if the text ends inside it, the result is at or beyond to_
    // and the caller's tests fail.
    qsizetype mysqlFormat(qsizetype k) const {
        if (!word(k, u"format")) return k;
        k = next(k);
        if (symbol(k, u'=')) k = next(k);
        return next(k);
    }

    // Scans every unquoted word at any depth, so a write inside a subquery or a WITH part is found
    // as well. Only the word itself counts, not its place in the grammar: an unquoted column named
    // update is refused, while the same name in quotes is another token kind and passes.
    std::optional<QString> writesOrLocks() const {
        for (qsizetype k = from_; k < to_; ++k) {
            const SqlToken& tok = t_[k];
            if (tok.kind != SqlTokenKind::word) continue;
            const QString w = lowered(tok.text(sql_));
            // SELECT ... INTO creates a table on PostgreSQL and can write a file or set variables
            // on MariaDB, though the statement starts like a plain read.
            if (w == u"into") return QStringLiteral("不允许 INTO");
            // MariaDB's INSERT(...) is a string function.
            const bool call = !pg() && k + 1 < to_ && t_[k + 1].isSymbol(sql_, u'(');
            // A call needs the parenthesis to touch the word, so "INSERT(s, 1, 2, 'x')" goes on to
            // forbiddenMysqlCall while "INSERT (" is refused here. UPDATE, DELETE and MERGE
            // written like calls get past this line too, but they are on neither of the lists that
            // function accepts.
            if ((w == u"insert" || w == u"update" || w == u"delete" || w == u"merge") && !call) {
                return QStringLiteral("不允许写入：") + w.toUpper();
            }
            // The four words also cover FOR NO KEY UPDATE and FOR KEY SHARE. Another use of FOR,
            // as in "substring(s FOR 3)", is left alone.
            if (w == u"for" && word(next(k), {u"update", u"share", u"no", u"key"})) {
                return QStringLiteral("不允许加锁读取（FOR UPDATE / FOR SHARE）");
            }
            if (!pg() && w == u"lock" && word(next(k), u"in")) {
                return QStringLiteral("不允许加锁读取（LOCK IN SHARE MODE）");
            }
            // NEXT VALUE FOR s moves a sequence without any parenthesis, so the call check would
            // not see it. On PostgreSQL nextval and setval are ordinary function calls and are
            // left to forbiddenCall.
            if (!pg() && (w == u"nextval" || w == u"setval" ||
                          (w == u"next" && word(next(k), u"value") && word(next(next(k)), u"for")))) {
                return QStringLiteral("不允许移动序列");
            }
        }
        return std::nullopt;
    }

    // The names a WITH gives its parts (WITH a (x, y) AS (...)), which a parenthesis follows without
    // making a call.
    QSet<qsizetype> cteNames() const {
        // Holds token positions, not names, so only the defining place is exempt. In "WITH f (x)
        // AS (SELECT 1) SELECT f(2)" the first f is in the set and the second is still judged as a
        // call.
        QSet<qsizetype> out;
        qsizetype k = from_;
        while (symbol(k, u'(')) k = next(k);
        if (!word(k, u"with")) return out;
        k = next(k);
        if (word(k, u"recursive")) k = next(k);
        // Each round takes one part: name, optional column list, AS, optional [NOT] MATERIALIZED,
        // body, comma. For "WITH a (x) AS (SELECT 1), b AS (SELECT 2) SELECT 3" it records a and b
        // and stops where no comma follows the second body. Where the text departs from this shape
        // the loop ends, and names after that point get no exemption.
        while (k < to_ && spelledName(sql_, t_, k, r_)) {
            out.insert(k);
            k = next(k);
            if (symbol(k, u'(')) k = afterParentheses(k);
            if (!word(k, u"as")) break;
            k = next(k);
            while (word(k, {u"not", u"materialized"})) k = next(k);
            if (!symbol(k, u'(')) break;
            k = afterParentheses(k);
            if (!symbol(k, u',')) break;
            k = next(k);
        }
        return out;
    }

    // Treats a name as a call when the next code token is an opening parenthesis, whatever blanks
    // or comments lie between, and passes it to the check of the dialect. It returns the first
    // refusal and nothing when all calls are acceptable.
    std::optional<QString> forbiddenCall() const {
        const QSet<qsizetype> ctes = cteNames();
        for (qsizetype k = from_; k < to_; ++k) {
            if (t_[k].isGap()) continue;
            const auto name = spelledName(sql_, t_, k, r_);
            if (!name) continue;
            const qsizetype paren = next(name->last);
            if (!symbol(paren, u'(')) {
                // A spelled name can cover several tokens; continuing from its last one keeps its
                // inner tokens from being read as names of their own.
                k = name->last;
                continue;
            }
            // WITH a (x, y) AS (...), and an alias with its column names (AS t (a, b)) or a type with its
            // modifiers (CAST(x AS numeric(10, 2))) after AS: names, not calls.
            const bool named = ctes.contains(k) || word(previous(k), u"as");
            if (!named) {
                if (auto why = pg() ? forbiddenPgCall(name->name) : forbiddenMysqlCall(k, *name, paren)) return why;
            }
            // Only the name is skipped, not its parentheses, so arguments are judged in turn: in
            // "abs(sleep(1))" abs passes and sleep is refused. The same holds for what follows an
            // exempt name, such as the body of a WITH part.
            k = name->last;
        }
        return std::nullopt;
    }

    // The tests go from refusal to permission and their order decides: random is volatile but on
    // the harmless list and passes, a volatile name off that list is refused, a name among the
    // others or the grammar words passes, and one found nowhere is refused.
    std::optional<QString> forbiddenPgCall(const QString& spelled) const {
        const QString name = spelled.toLower();
        // Stands first so that neither the catalogue nor the lists below can let such a name
        // through.
        if (dangerousSqlFunction(name, SqlDialect::postgres)) return QStringLiteral("不允许调用函数 ") + spelled;
        if (!f_.known) return QStringLiteral("尚未读取服务器的函数目录，不允许调用函数 ") + spelled;
        // Comes before otherNames because overloads share one name: a name present in both sets
        // counts as volatile.
        if (f_.volatileNames.contains(name)) {
            if (isHarmlessVolatilePgFunction(name)) return std::nullopt;
            return QStringLiteral("不允许调用可改变状态的函数 ") + spelled;
        }
        if (f_.otherNames.contains(name) || pgWordsBeforeParenthesis().contains(name)) return std::nullopt;
        return QStringLiteral("函数不在连接时读取的函数目录中：") + spelled;
    }

    // k is the name's token and paren the opening parenthesis after it. For "concat(a)" the name
    // ends at offset 6, where the parenthesis begins, and the built-in is accepted; in "concat
    // (a)" the parenthesis begins at 7 and the call is refused. "IN (1, 2)" passes despite its
    // blank because the grammar words are tested before the distance.
    std::optional<QString> forbiddenMysqlCall(qsizetype k, const SqlSpelledName& name, qsizetype paren) const {
        const QString refused = QStringLiteral("不允许调用函数 ") + name.name;
        // A quoted or qualified name calls a stored function whatever it is called.
        if (name.quoted || symbol(previous(k), u'.')) return refused;
        const QString w = name.name.toLower();
        if (mysqlWordsBeforeParenthesis().contains(w)) return std::nullopt;
        // With a blank before the parenthesis, a built-in's name may call a stored function of that name.
        if (t_[k].end != t_[paren].begin || !mysqlReadingFunctions().contains(w)) return refused;
        return std::nullopt;
    }

    const QString& sql_;
    const SqlReading r_;
    // Consulted for PostgreSQL only; MariaDB calls are judged by the fixed lists above.
    const SqlVolatileFunctions& f_;
    // Tokens hold offsets into sql_, so they mean something only together with that same text.
    const Tokens t_;
    // Both stay 0 until judge() sets them, an empty range in which no word or symbol matches.
    qsizetype from_ = 0;
    qsizetype to_ = 0;
};

}  // namespace

// Names are stored in lower case because forbiddenPgCall lower-cases what it looks up. Two empty
// lists still count as a known catalogue; a name is then refused as missing from it unless it is a
// grammar word.
SqlVolatileFunctions SqlVolatileFunctions::fromNames(const QStringList& volatileNames, const QStringList& otherNames) {
    SqlVolatileFunctions out;
    out.known = true;
    for (const QString& n : volatileNames) out.volatileNames.insert(n.toLower());
    for (const QString& n : otherNames) out.otherNames.insert(n.toLower());
    return out;
}

// The span views a constant array that lives as long as the program, so callers may keep it.
std::span<const char* const> harmlessVolatilePgFunctions() { return kHarmlessPg; }

bool isHarmlessVolatilePgFunction(QStringView name) {
    for (const char* n : kHarmlessPg) {
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Answers for the built-ins' list alone: a grammar word such as "in" gives false here although a
// parenthesis may follow it in a statement.
bool isReadingMysqlFunction(QStringView name) { return mysqlReadingFunctions().contains(lowered(name)); }

SqlReadOnlyVerdict SqlGuard::readOnlyVerdict(const QString& sql, SqlDialect dialect,
                                             const SqlVolatileFunctions& functions) {
    // Checked before any lexing: a lone surrogate has no UTF-8 form and a NUL ends a C string, so
    // the server could receive a text other than the one judged.
    if (!isWellFormedUtf16(sql) || sql.contains(QChar(0))) {
        return SqlReadOnlyVerdict::refuse(QStringLiteral("文本含有无效字符"));
    }
    // Session settings the client cannot see change how quotes read (standard_conforming_strings,
    // NO_BACKSLASH_ESCAPES, ANSI_QUOTES): the text must pass under every reading.
    for (const SqlReading& r : SqlReading::all(dialect)) {
        // Each reading gets a fresh judge, because the token boundaries differ. On PostgreSQL
        // "SELECT 'a\'; DROP TABLE t; --'" is one SELECT of a string when backslashes escape, but
        // when they do not the string ends after the backslash and DROP starts a second statement.
        // The refusing reading wins, and its reason is returned.
        SqlReadOnlyVerdict v = ReadOnlyJudge(sql, r, functions).judge();
        if (!v.allowed) return v;
    }
    return SqlReadOnlyVerdict::allow();
}

QString SqlGuard::readOnlyRefusal() { return QStringLiteral("只读模式"); }

}  // namespace virel
