#include "app/core/sql/sql_lexer.h"

namespace virel {

namespace {

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Both servers take every non-ASCII character as part of a name (PostgreSQL byte-wise, MySQL by code point).
bool isNameStart(QChar c, SqlDialect d) {
    return isAsciiLetter(c) || c == u'_' || c.unicode() >= 0x80 || (d == SqlDialect::mysql && c == u'$');
}
bool isNamePart(QChar c) { return isAsciiLetter(c) || isDigit(c) || c == u'_' || c == u'$' || c.unicode() >= 0x80; }

bool isSqlSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

class Lexer {
  public:
    Lexer(const QString& sql, const SqlReading& r) : s_(sql), n_(sql.size()), r_(r) {}

    QList<SqlToken> run() {
        QList<SqlToken> out;
        qsizetype i = 0;
        while (i < n_) {
            const qsizetype begin = i;
            SqlTokenKind kind = next(i);
            // Every token takes at least one character: a rule that took none would make this loop append
            // empty tokens for ever.
            if (i <= begin) {
                i = begin + 1;
                kind = SqlTokenKind::symbol;
            }
            out.append({kind, begin, i, open_});
            open_ = false;
        }
        return out;
    }

  private:
    QChar at(qsizetype i) const { return i < n_ ? s_[i] : QChar(); }
    bool pg() const { return r_.dialect == SqlDialect::postgres; }

    SqlTokenKind next(qsizetype& i) {
        const QChar c = s_[i];
        const QChar c1 = at(i + 1);
        if (isSqlSpace(c)) {
            while (i < n_ && isSqlSpace(s_[i])) ++i;
            return SqlTokenKind::space;
        }
        if (c == u'-' && c1 == u'-' && (pg() || mysqlDashComment(i + 2))) return lineComment(i);
        if (c == u'#' && !pg()) return lineComment(i);
        if (c == u'/' && c1 == u'*') {
            if (!pg() && r_.versionedCommentsRun && !inVersioned_) {
                qsizetype j = i + 2;
                if (at(j) == u'M' && at(j + 1) == u'!') ++j;
                if (at(j) == u'!') {
                    // The version digits belong to the marker, so "/*!50000DROP" reads as DROP.
                    for (++j; isDigit(at(j)); ++j) {
                    }
                    i = j;
                    inVersioned_ = true;
                    return SqlTokenKind::versionedOpen;
                }
            }
            return pg() ? nestedComment(i) : flatComment(i);
        }
        if (c == u'*' && c1 == u'/' && inVersioned_) {
            i += 2;
            inVersioned_ = false;
            return SqlTokenKind::versionedClose;
        }
        if (c == u'\'') return quoted(i, u'\'', r_.backslashInSingleQuotes, SqlTokenKind::string);
        if (c == u'"') {
            if (pg()) return quoted(i, u'"', false, SqlTokenKind::quotedName);
            return quoted(i, u'"', r_.backslashInDoubleQuotes, SqlTokenKind::string);
        }
        if (c == u'`' && !pg()) return quoted(i, u'`', false, SqlTokenKind::quotedName);
        if (c == u'$' && pg()) return dollar(i);
        if (isDigit(c) || (c == u'.' && isDigit(c1))) return number(i);
        if (isNameStart(c, r_.dialect)) {
            const qsizetype begin = i;
            while (i < n_ && isNamePart(s_[i])) ++i;
            // E'...' is PostgreSQL's escape string: backslashes escape whatever the session settings say.
            if (pg() && i - begin == 1 && (c == u'e' || c == u'E') && at(i) == u'\'') {
                return quoted(i, u'\'', true, SqlTokenKind::string);
            }
            return SqlTokenKind::word;
        }
        ++i;
        return SqlTokenKind::symbol;
    }

    // MySQL takes "--" as a comment only before a blank or control character (or at the end), so 1--1 is
    // arithmetic there.
    bool mysqlDashComment(qsizetype j) const {
        if (j >= n_) return true;
        const ushort u = s_[j].unicode();
        return u <= 0x20 || u == 0x7f;
    }

    SqlTokenKind lineComment(qsizetype& i) {
        // PostgreSQL ends a line comment at a carriage return too; MySQL only at a line feed.
        while (i < n_ && s_[i] != u'\n' && !(pg() && s_[i] == u'\r')) ++i;
        return SqlTokenKind::lineComment;
    }

    SqlTokenKind flatComment(qsizetype& i) {
        const qsizetype close = s_.indexOf(QStringLiteral("*/"), i + 2);
        open_ = close < 0;
        i = close < 0 ? n_ : close + 2;
        return SqlTokenKind::blockComment;
    }

    // PostgreSQL block comments nest.
    SqlTokenKind nestedComment(qsizetype& i) {
        int depth = 1;
        qsizetype j = i + 2;
        while (j < n_ && depth > 0) {
            if (s_[j] == u'/' && at(j + 1) == u'*') {
                ++depth;
                j += 2;
            } else if (s_[j] == u'*' && at(j + 1) == u'/') {
                --depth;
                j += 2;
            } else {
                ++j;
            }
        }
        open_ = depth > 0;
        i = j;
        return SqlTokenKind::blockComment;
    }

    // i is on the opening quote.
    SqlTokenKind quoted(qsizetype& i, QChar q, bool backslash, SqlTokenKind kind) {
        qsizetype j = i + 1;
        while (j < n_) {
            const QChar ch = s_[j];
            if (backslash && ch == u'\\') {
                j += 2;
                continue;
            }
            if (ch == q) {
                if (at(j + 1) == q) {
                    j += 2;
                    continue;
                }
                ++j;
                i = j;
                return kind;
            }
            ++j;
        }
        open_ = true;
        i = n_;
        return kind;
    }

    SqlTokenKind dollar(qsizetype& i) {
        qsizetype j = i + 1;
        if (isDigit(at(j))) {
            while (isDigit(at(j))) ++j;
            i = j;
            return SqlTokenKind::parameter;
        }
        if (isNameStart(at(j), SqlDialect::postgres)) {
            while (j < n_ && isNamePart(s_[j]) && s_[j] != u'$') ++j;
        }
        if (at(j) != u'$') {
            ++i;
            return SqlTokenKind::symbol;
        }
        const QString delimiter = s_.mid(i, j + 1 - i);
        const qsizetype close = s_.indexOf(delimiter, j + 1);
        open_ = close < 0;
        i = close < 0 ? n_ : close + delimiter.size();
        return SqlTokenKind::string;
    }

    SqlTokenKind number(qsizetype& i) {
        const qsizetype begin = i;
        while (isDigit(at(i))) ++i;
        if (at(i) == u'.' && !(at(i + 1) == u'.')) {
            ++i;
            while (isDigit(at(i))) ++i;
        }
        if ((at(i) == u'e' || at(i) == u'E') &&
            (isDigit(at(i + 1)) || ((at(i + 1) == u'+' || at(i + 1) == u'-') && isDigit(at(i + 2))))) {
            i += 2;
            while (isDigit(at(i))) ++i;
        }
        // MySQL names may begin with digits (1abc, and 0x1F is one token too). A number that began at its
        // "." is a qualifier's dot followed by such a name (shop.2024_sales, t.1col): the dot stands alone.
        if (!pg() && i < n_ && isNamePart(s_[i])) {
            if (s_[begin] == u'.') {
                i = begin + 1;
                return SqlTokenKind::symbol;
            }
            i = begin;
            while (i < n_ && isNamePart(s_[i])) ++i;
            return SqlTokenKind::word;
        }
        return SqlTokenKind::number;
    }

    const QString& s_;
    const qsizetype n_;
    const SqlReading r_;
    bool inVersioned_ = false;
    // Set by a rule whose token runs to the end of the text without its closing mark.
    bool open_ = false;
};

}  // namespace

SqlReading SqlReading::standard(SqlDialect dialect) {
    SqlReading r;
    r.dialect = dialect;
    if (dialect == SqlDialect::mysql) {
        r.backslashInSingleQuotes = true;
        r.backslashInDoubleQuotes = true;
        r.versionedCommentsRun = true;
    }
    return r;
}

QList<SqlReading> SqlReading::all(SqlDialect dialect) {
    QList<SqlReading> out;
    if (dialect == SqlDialect::postgres) {
        for (bool bs : {false, true}) {
            SqlReading r;
            r.dialect = dialect;
            r.backslashInSingleQuotes = bs;
            out.append(r);
        }
        return out;
    }
    // (escapes in '...', escapes in "..."): the defaults, NO_BACKSLASH_ESCAPES, and ANSI_QUOTES (which makes "..."
    // a name, where a backslash is an ordinary character).
    const bool quoteModes[3][2] = {{true, true}, {false, false}, {true, false}};
    for (const auto& m : quoteModes) {
        for (bool versioned : {true, false}) {
            SqlReading r;
            r.dialect = dialect;
            r.backslashInSingleQuotes = m[0];
            r.backslashInDoubleQuotes = m[1];
            r.versionedCommentsRun = versioned;
            out.append(r);
        }
    }
    return out;
}

bool SqlToken::isWord(const QString& sql, QStringView w) const {
    return kind == SqlTokenKind::word && text(sql).compare(w, Qt::CaseInsensitive) == 0;
}

bool SqlToken::isSymbol(const QString& sql, QChar c) const { return kind == SqlTokenKind::symbol && sql[begin] == c; }

QList<SqlToken> lexSql(const QString& sql, const SqlReading& reading) { return Lexer(sql, reading).run(); }

qsizetype nextCodeToken(const QList<SqlToken>& tokens, qsizetype k) {
    for (++k; k < tokens.size() && tokens[k].isGap(); ++k) {
    }
    return k;
}

QString joinWithoutComments(const QString& sql, const QList<SqlToken>& tokens, qsizetype from, qsizetype to) {
    QString out;
    for (qsizetype k = from; k < to; ++k) {
        const SqlToken& t = tokens[k];
        if (t.isComment()) {
            out += u' ';
        } else {
            out += t.text(sql);
        }
    }
    return out;
}

QString unquotedName(const QString& sql, const SqlToken& token) {
    QStringView t = token.text(sql);
    if (t.size() < 1) return {};
    const QChar q = t[0];
    QStringView inner = t.mid(1);
    if (inner.endsWith(q)) inner.chop(1);
    QString out;
    out.reserve(inner.size());
    for (qsizetype k = 0; k < inner.size(); ++k) {
        out += inner[k];
        if (inner[k] == q && k + 1 < inner.size() && inner[k + 1] == q) ++k;
    }
    return out;
}

}  // namespace virel
