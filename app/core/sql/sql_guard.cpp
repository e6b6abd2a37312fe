#include "app/core/sql/sql_guard.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/sql/sql_lexer.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace virel {

namespace {

using Tokens = QList<SqlToken>;

// Calls that read server files, run programs or stall the connection, and server-wide settings. A call counts
// whatever follows its parenthesis: load_file('/etc/passwd') is the usual form.
const QRegularExpression& dangerousAnywhere() {
    static const QRegularExpression re(
        QStringLiteral(R"(\b(?:(?:into\s+(?:out|dump)file|copy\s+\S+\s+from\s+program|xp_cmdshell|sp_oacreate|)"
                       R"(dblink_exec|set\s+(?:global|persist))\b|)"
                       R"((?:load_file|pg_read_file|lo_import|sleep|benchmark|pg_sleep)\s*\())"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& writeHead() {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(drop|truncate|alter|delete|update|insert|replace|create|grant|revoke|call|exec|)"
                       R"(execute|load|import|attach|detach|do|merge|copy|vacuum|reindex|analyze|rename|comment|)"
                       R"(handler|lock|unlock|kill|shutdown|prepare|deallocate|purge|reset|start|stop|xa|change|)"
                       R"(flush|optimize|repair|install|uninstall)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& cteWrite() {
    static const QRegularExpression re(QStringLiteral(R"(^\s*with\b[\s\S]*\b(insert|update|delete|merge)\b)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

qsizetype nextCode(const Tokens& t, qsizetype k) {
    for (++k; k < t.size() && t[k].isGap(); ++k) {
    }
    return k;
}

qsizetype firstCode(const Tokens& t, qsizetype from, qsizetype to) {
    while (from < to && t[from].isGap()) ++from;
    return from;
}

bool hasWord(const QString& sql, const Tokens& t, qsizetype from, qsizetype to,
             std::initializer_list<QStringView> words) {
    for (qsizetype k = from; k < to; ++k) {
        for (QStringView w : words) {
            if (t[k].isWord(sql, w)) return true;
        }
    }
    return false;
}

int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - '0';
    if (c >= u'a' && c <= u'f') return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - 'A' + 10;
    return -1;
}

// PostgreSQL's U&"..." names spell characters as \XXXX or \+XXXXXX (or with the UESCAPE character).
QString decodeUnicodeEscapes(const QString& name, QChar esc) {
    QString out;
    for (qsizetype k = 0; k < name.size(); ++k) {
        if (name[k] != esc) {
            out += name[k];
            continue;
        }
        if (k + 1 < name.size() && name[k + 1] == esc) {
            out += esc;
            ++k;
            continue;
        }
        const bool wide = k + 1 < name.size() && name[k + 1] == u'+';
        const qsizetype digits = wide ? 6 : 4;
        const qsizetype start = k + (wide ? 2 : 1);
        char32_t cp = 0;
        bool ok = start + digits <= name.size();
        for (qsizetype d = 0; ok && d < digits; ++d) {
            const int v = hexValue(name[start + d]);
            ok = v >= 0;
            cp = cp * 16 + char32_t(std::max(v, 0));
        }
        if (!ok || cp > 0x10ffff) {
            out += name[k];
            continue;
        }
        out += QString::fromUcs4(&cp, 1);
        k = start + digits - 1;
    }
    return out;
}

// The text the call patterns look at: comments gone, and names written in quotes spelled out, since
// "pg_read_file"('...') calls the same function.
QString spelledOut(const QString& sql, const Tokens& t, const SqlReading& r) {
    QString out;
    for (qsizetype k = 0; k < t.size(); ++k) {
        const SqlToken& tok = t[k];
        if (tok.isComment()) {
            out += u' ';
        } else if (tok.kind == SqlTokenKind::quotedName ||
                   (tok.kind == SqlTokenKind::string && sql[tok.begin] == u'"')) {
            QString name = unquotedName(sql, tok);
            const bool unicodeName = r.dialect == SqlDialect::postgres && k >= 2 && t[k - 1].isSymbol(sql, u'&') &&
                                     t[k - 2].isWord(sql, u"u") && t[k - 1].begin == t[k - 2].end &&
                                     t[k].begin == t[k - 1].end;
            if (unicodeName) {
                QChar esc = u'\\';
                const qsizetype u = nextCode(t, k);
                if (u < t.size() && t[u].isWord(sql, u"uescape")) {
                    const qsizetype c = nextCode(t, u);
                    if (c < t.size() && t[c].kind == SqlTokenKind::string && t[c].end - t[c].begin == 3) {
                        esc = sql[t[c].begin + 1];
                        k = c;  // the clause belongs to the name: U&"..." UESCAPE '!' (5) is a call
                    }
                }
                name = decodeUnicodeEscapes(name, esc);
            }
            out += name;
        } else {
            out += tok.text(sql);
        }
    }
    return out;
}

bool writesAt(const QString& sql, const Tokens& t, qsizetype from, qsizetype to, const SqlReading& r);

// EXPLAIN ANALYZE runs the statement it explains; judge that statement.
bool explainWrites(const QString& sql, const Tokens& t, qsizetype head, qsizetype to, const SqlReading& r) {
    qsizetype k = nextCode(t, head);
    while (k < to) {
        if (t[k].isSymbol(sql, u'(')) {
            int depth = 0;
            for (; k < to; ++k) {
                if (t[k].isSymbol(sql, u'(')) ++depth;
                if (t[k].isSymbol(sql, u')') && --depth == 0) break;
            }
            k = nextCode(t, k);
        } else if (t[k].isWord(sql, u"analyze") || t[k].isWord(sql, u"analyse") || t[k].isWord(sql, u"verbose") ||
                   t[k].isWord(sql, u"extended") || t[k].isWord(sql, u"partitions")) {
            k = nextCode(t, k);
        } else if (t[k].isWord(sql, u"format")) {
            k = nextCode(t, k);
            if (k < to && t[k].isSymbol(sql, u'=')) k = nextCode(t, k);
            k = nextCode(t, k);
        } else {
            break;
        }
    }
    return k < to && writesAt(sql, t, k, to, r);
}

// One statement, the tokens [from, to) without its semicolon.
bool writesAt(const QString& sql, const Tokens& t, qsizetype from, qsizetype to, const SqlReading& r) {
    const QString text = joinWithoutComments(sql, t, from, to).trimmed();
    if (writeHead().match(text).hasMatch() || cteWrite().match(text).hasMatch()) return true;
    const qsizetype head = firstCode(t, from, to);
    if (head >= to) return false;
    if (t[head].isWord(sql, u"explain") || t[head].isWord(sql, u"describe") || t[head].isWord(sql, u"desc")) {
        return explainWrites(sql, t, head, to, r);
    }
    // PostgreSQL's SELECT ... INTO creates a table, like CREATE TABLE AS.
    if (r.dialect == SqlDialect::postgres && (t[head].isWord(sql, u"select") || t[head].isWord(sql, u"with")) &&
        hasWord(sql, t, head, to, {u"into"})) {
        return true;
    }
    // SET GLOBAL has other spellings in MySQL (SET @@global.x, SET PERSIST_ONLY, a second assignment of the
    // list), and SET PASSWORD changes an account.
    if (r.dialect == SqlDialect::mysql && t[head].isWord(sql, u"set") &&
        hasWord(sql, t, head, to, {u"global", u"persist", u"persist_only", u"password"})) {
        return true;
    }
    return false;
}

bool dangerousUnder(const QString& sql, const SqlReading& r) {
    const Tokens t = lexSql(sql, r);
    if (dangerousAnywhere().match(spelledOut(sql, t, r)).hasMatch()) return true;

    QList<std::pair<qsizetype, qsizetype>> statements;
    qsizetype from = 0;
    for (qsizetype k = 0; k <= t.size(); ++k) {
        if (k < t.size() && !t[k].isSymbol(sql, u';')) continue;
        if (!joinWithoutComments(sql, t, from, k).trimmed().isEmpty()) statements.append({from, k});
        from = k + 1;
    }
    if (statements.size() > SqlGuard::maxHarmlessStatements) return true;
    return std::any_of(statements.begin(), statements.end(),
                       [&](const auto& s) { return writesAt(sql, t, s.first, s.second, r); });
}

bool allDigits(QStringView s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isPlainNumber(const QString& sql, const Tokens& t, qsizetype k) {
    return k < t.size() && t[k].kind == SqlTokenKind::number && allDigits(t[k].text(sql));
}

// A number too large for 64 bits asks for more rows than any limit.
bool exceeds(QStringView digits, int limit) {
    bool ok = false;
    const qint64 v = digits.toLongLong(&ok);
    return !ok || v > limit;
}

}  // namespace

QString SqlGuard::stripComments(const QString& sql, SqlDialect dialect) {
    const Tokens t = lexSql(sql, SqlReading::standard(dialect));
    return joinWithoutComments(sql, t, 0, t.size());
}

bool SqlGuard::isDangerous(const QString& sql, SqlDialect dialect) {
    // The readings differ only in backslashes and in MySQL's /*! comments; without those one reading is enough.
    const bool backslashes = sql.contains(u'\\');
    const bool versioned = dialect == SqlDialect::mysql && sql.contains(QStringLiteral("/*")) &&
                           (sql.contains(QStringLiteral("/*!")) || sql.contains(QStringLiteral("/*M!")));
    const SqlReading standard = SqlReading::standard(dialect);
    for (const SqlReading& r : SqlReading::all(dialect)) {
        const bool needed = (backslashes || (r.backslashInSingleQuotes == standard.backslashInSingleQuotes &&
                                             r.backslashInDoubleQuotes == standard.backslashInDoubleQuotes)) &&
                            (versioned || r.versionedCommentsRun == standard.versionedCommentsRun);
        if (needed && dangerousUnder(sql, r)) return true;
    }
    return false;
}

QString SqlGuard::enforceSelectLimit(const QString& sql, int limit, SqlDialect dialect) {
    limit = std::clamp(limit, minSelectLimit, maxSelectLimit);
    const QString trimmed = sql.trimmed();
    if (trimmed.isEmpty()) return sql;

    // Any semicolon counts here, also one inside a string: a text that might hold two statements is left alone.
    QStringList pieces;
    for (const QString& p : trimmed.split(u';')) {
        if (!p.trimmed().isEmpty()) pieces.append(p.trimmed());
    }
    if (pieces.size() != 1) return sql;
    const QString statement = pieces.first();

    const Tokens t = lexSql(statement, SqlReading::standard(dialect));
    const qsizetype head = firstCode(t, 0, t.size());
    if (head >= t.size() || !t[head].isWord(statement, u"select")) return sql;

    bool limitStands = false;
    for (qsizetype k = head; k < t.size(); ++k) {
        if (!t[k].isWord(statement, u"limit")) continue;
        limitStands = true;
        if (k + 1 >= t.size() || !t[k + 1].isGap()) continue;
        const qsizetype first = nextCode(t, k);
        if (!isPlainNumber(statement, t, first)) continue;

        // MySQL's LIMIT offset, count: only the count is bounded, the offset stays.
        const qsizetype comma = nextCode(t, first);
        if (comma < t.size() && t[comma].isSymbol(statement, u',')) {
            const qsizetype count = nextCode(t, comma);
            if (!isPlainNumber(statement, t, count) || !exceeds(t[count].text(statement), limit)) return sql;
            QString out = statement;
            return out.replace(t[count].begin, t[count].end - t[count].begin, QString::number(limit));
        }
        if (!exceeds(t[first].text(statement), limit)) return sql;
        QString out = statement;
        return out.replace(t[k].begin, t[first].end - t[k].begin, QStringLiteral("LIMIT ") + QString::number(limit));
    }
    // A second LIMIT (or one next to FETCH FIRST) would only make the statement fail.
    if (limitStands || hasWord(statement, t, head, t.size(), {u"fetch"})) return sql;

    if (hasWord(statement, t, head, t.size(), {u"into"})) return sql;
    for (qsizetype k = head; k < t.size(); ++k) {
        if (t[k].isWord(statement, u"for")) {
            const qsizetype n = nextCode(t, k);
            if (n < t.size() && t[n].isWord(statement, u"update")) return sql;
        }
    }
    return statement + QStringLiteral(" LIMIT ") + QString::number(limit);
}

bool SqlGuard::isSafeIdent(const QString& name) {
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)?)")));
    return !name.isEmpty() && name.size() <= maxIdentLength && re.match(name).hasMatch();
}

namespace {

QString quoteParts(const QString& name, QChar quote) {
    if (!SqlGuard::isSafeIdent(name)) throw ArgumentError(QStringLiteral("非法标识符"));
    QStringList parts = name.split(u'.');
    for (QString& p : parts) p = quote + p + quote;
    return parts.join(u'.');
}

}  // namespace

QString SqlGuard::quotePgIdent(const QString& name) { return quoteParts(name, u'"'); }

QString SqlGuard::quoteMysqlIdent(const QString& name) { return quoteParts(name, u'`'); }

}  // namespace virel
