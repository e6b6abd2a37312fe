#pragma once

#include "app/core/sql/sql_lexer.h"

#include <QList>
#include <QString>

#include <optional>

namespace virel {

// A name as the server resolves it, whichever way it was written.
struct SqlSpelledName {
    QString name;
    // Written in quotes: PostgreSQL keeps its letter case; an unquoted name is folded to lower case.
    bool quoted = false;
    // The last token that belongs to the name (a PostgreSQL UESCAPE clause belongs to its U&"..." name).
    qsizetype last = 0;
};

// The name token k stands for: an unquoted word as written, a quoted name (or a MySQL "..." text, which
// ANSI_QUOTES makes a name) without its quotes, a PostgreSQL U&"..." name with its escapes decoded. Null
// for any other token.
std::optional<SqlSpelledName> spelledName(const QString& sql, const QList<SqlToken>& tokens, qsizetype k,
                                          const SqlReading& reading);

// The text with every comment (and comment marker) as one blank and every quoted name spelled out, since
// "pg_read_file"('...') calls the same function as the bare name.
QString spelledOut(const QString& sql, const QList<SqlToken>& tokens, const SqlReading& reading);

}  // namespace virel
