#pragma once

#include "app/core/sql/sql_dialect.h"
#include "app/core/sql/sql_read_only_verdict.h"

#include <QString>

namespace virel {

// Decides whether a SQL text may write or do harm (the SQL tab refuses such a text in read-only mode and asks
// before running it otherwise), bounds a single SELECT with a row limit, and checks and quotes the names the
// program puts into SQL itself.
//
// The text is read the way the server of the dialect reads it: strings, quoted names, dollar quotes and comments
// are told apart, so a comment marker inside a string hides nothing and a statement inside a MySQL /*! */ comment
// is seen. Where the reading depends on session settings the client cannot see, a text is dangerous when it is
// dangerous under any of them.
class SqlGuard {
  public:
    static constexpr int maxHarmlessStatements = 8;
    static constexpr int minSelectLimit = 1;
    static constexpr int maxSelectLimit = 5000;
    static constexpr int maxIdentLength = 128;

    // The text with every comment replaced by one blank, read as a server with default settings reads it (in
    // MySQL, minus signs right before a comment get a blank each, so that "--" and the blank start no comment).
    static QString stripComments(const QString& sql, SqlDialect dialect);

    static bool isDangerous(const QString& sql, SqlDialect dialect);

    // Read-only mode's judgement, an allow-list: a text may run only when the guard reads it whole, under every
    // reading a server of the dialect may take, as exactly one statement of a reading kind (SELECT without INTO
    // or a locking clause, WITH whose parts all read, VALUES, TABLE, SHOW, DESCRIBE, EXPLAIN of a reading
    // statement, on PostgreSQL also with ANALYZE; MariaDB's ANALYZE of a SELECT; HELP) that calls no function
    // outside the reading ones (PostgreSQL: none of the catalogue's volatile functions but the harmless few, and
    // no name the catalogue lacks; MariaDB: the fixed list of reading built-ins).
    static SqlReadOnlyVerdict readOnlyVerdict(const QString& sql, SqlDialect dialect,
                                              const SqlVolatileFunctions& functions);
    // What a refused text shows: "只读模式".
    static QString readOnlyRefusal();

    // A single SELECT gets at most limit (clamped to 1..5000) rows: a larger LIMIT of its own is lowered in place,
    // otherwise " LIMIT n" is appended. Anything else (several statements, no SELECT, SELECT ... INTO,
    // SELECT ... FOR UPDATE, a LIMIT or FETCH that is not a plain number) comes back unchanged.
    static QString enforceSelectLimit(const QString& sql, int limit, SqlDialect dialect);

    // ASCII letters, digits and underscores, not starting with a digit, optionally one dot and a second such
    // part; 1 to 128 characters in all.
    static bool isSafeIdent(const QString& name);
    // Fail with ArgumentError "非法标识符" unless isSafeIdent.
    static QString quotePgIdent(const QString& name);
    static QString quoteMysqlIdent(const QString& name);

    // A catalogue name as the server lists it (a database, schema, table or column), which may hold any
    // character: dashes, CJK, quotes, dots. 1 to 128 characters and no NUL (no server keeps one in a name, and
    // the client libraries would cut the text there).
    static bool isQuotableName(const QString& name);
    // The one name whole between the dialect's quotes, each quote inside doubled; a dot stays part of the name.
    // Fail with ArgumentError "非法标识符" unless isQuotableName.
    static QString quotePgName(const QString& name);
    static QString quoteMysqlName(const QString& name);
};

}  // namespace virel
