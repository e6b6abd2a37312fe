#pragma once

#include "app/core/sql/sql_dialect.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace virel {

// How a server reads quotes and comments. Some of it depends on session settings the client cannot see
// (PostgreSQL's standard_conforming_strings, MySQL's NO_BACKSLASH_ESCAPES and ANSI_QUOTES, and whether a MySQL
// server runs the text of a /*! ... */ comment), so a guard checks a text under every reading a server may take.
struct SqlReading {
    SqlDialect dialect = SqlDialect::postgres;
    // A backslash escapes the next character inside '...'.
    bool backslashInSingleQuotes = false;
    // MySQL only: "..." is a string in which a backslash escapes (off: a name or a string without escapes;
    // both double the quote character).
    bool backslashInDoubleQuotes = false;
    // MySQL only: the text of /*! ... */ and /*M! ... */ is SQL (off: it is a comment).
    bool versionedCommentsRun = false;

    // The reading of a server with its default settings.
    static SqlReading standard(SqlDialect dialect);
    // Every reading a server of the dialect may take.
    static QList<SqlReading> all(SqlDialect dialect);
};

enum class SqlTokenKind {
    space,
    lineComment,
    blockComment,
    versionedOpen,   // "/*!" or "/*M!" with its version digits, when that text runs
    versionedClose,  // the "*/" that ends such a comment
    string,          // '...', E'...', MySQL "...", PostgreSQL $tag$...$tag$
    quotedName,      // PostgreSQL "...", MySQL `...`
    word,            // a keyword or an unquoted name
    number,
    parameter,  // PostgreSQL $1
    symbol,     // any other single character
};

struct SqlToken {
    SqlTokenKind kind;
    qsizetype begin;
    qsizetype end;
    // A string, quoted name or comment that the text ends inside of.
    bool unterminated = false;

    QStringView text(const QString& sql) const { return QStringView(sql).mid(begin, end - begin); }
    bool isComment() const {
        return kind == SqlTokenKind::lineComment || kind == SqlTokenKind::blockComment ||
               kind == SqlTokenKind::versionedOpen || kind == SqlTokenKind::versionedClose;
    }
    // Space, comments and comment markers: what separates tokens without meaning anything.
    bool isGap() const { return kind == SqlTokenKind::space || isComment(); }
    // A word equal to w, ignoring ASCII letter case.
    bool isWord(const QString& sql, QStringView w) const;
    bool isSymbol(const QString& sql, QChar c) const;
};

// Splits the text into tokens, the way a server of the reading would. Never fails: an unterminated string,
// name or comment runs to the end of the text.
QList<SqlToken> lexSql(const QString& sql, const SqlReading& reading);

// The text with every comment (and comment marker) replaced by one blank; strings and names are kept as written.
QString joinWithoutComments(const QString& sql, const QList<SqlToken>& tokens, qsizetype from, qsizetype to);

// The index of the first token after k that is neither blank nor comment (tokens.size() when none is).
qsizetype nextCodeToken(const QList<SqlToken>& tokens, qsizetype k);

// The name inside a quoted name (or MySQL double-quoted string) token, its doubled quote characters undone.
QString unquotedName(const QString& sql, const SqlToken& token);

}  // namespace virel
