#include "app/core/sql/sql_guard.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/sql/sql_danger_rules.h"
#include "app/core/sql/sql_lexer.h"
#include "app/core/text/text_pattern.h"
#include "app/core/text/utf16_text.h"

#include <QStringList>

#include <algorithm>

namespace virel {

namespace {

using Tokens = QList<SqlToken>;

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
    QString out;
    out.reserve(sql.size());
    for (const SqlToken& tok : t) {
        if (!tok.isComment()) {
            out += tok.text(sql);
            continue;
        }
        // MySQL starts a comment at "--" followed by a blank, so the blank that stands for a comment must not
        // follow minus signs (in 5 --/* c */3 they subtract; stripped to 5 -- 3 the rest would be a comment).
        // A blank between minus signs changes nothing.
        if (dialect == SqlDialect::mysql && out.endsWith(u'-')) {
            qsizetype run = out.size();
            while (run > 0 && out[run - 1] == u'-') --run;
            const qsizetype dashes = out.size() - run;
            out.truncate(run);
            for (qsizetype d = 0; d < dashes; ++d) out += QStringLiteral("- ");
            continue;
        }
        out += u' ';
    }
    return out;
}

bool SqlGuard::isDangerous(const QString& sql, SqlDialect dialect) {
    // A text the guard cannot read as the server will is dangerous: a lone surrogate reaches the server as a
    // replacement character, and no pattern would match the text around it.
    if (!isWellFormedUtf16(sql)) return true;
    // The readings differ only in backslashes and in MySQL's /*! comments; without those one reading is enough.
    const bool backslashes = sql.contains(u'\\');
    const bool versioned = dialect == SqlDialect::mysql && sql.contains(QStringLiteral("/*")) &&
                           (sql.contains(QStringLiteral("/*!")) || sql.contains(QStringLiteral("/*M!")));
    const SqlReading standard = SqlReading::standard(dialect);
    for (const SqlReading& r : SqlReading::all(dialect)) {
        const bool needed = (backslashes || (r.backslashInSingleQuotes == standard.backslashInSingleQuotes &&
                                             r.backslashInDoubleQuotes == standard.backslashInDoubleQuotes)) &&
                            (versioned || r.versionedCommentsRun == standard.versionedCommentsRun);
        if (needed && isDangerousUnder(sql, r)) return true;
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
        const qsizetype first = nextCodeToken(t, k);
        if (!isPlainNumber(statement, t, first)) continue;

        // MySQL's LIMIT offset, count: only the count is bounded, the offset stays.
        const qsizetype comma = nextCodeToken(t, first);
        if (comma < t.size() && t[comma].isSymbol(statement, u',')) {
            const qsizetype count = nextCodeToken(t, comma);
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
            const qsizetype n = nextCodeToken(t, k);
            if (n < t.size() && t[n].isWord(statement, u"update")) return sql;
        }
    }
    return statement + QStringLiteral(" LIMIT ") + QString::number(limit);
}

bool SqlGuard::isSafeIdent(const QString& name) {
    static const TextPattern re(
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

bool SqlGuard::isQuotableName(const QString& name) {
    return !name.isEmpty() && name.size() <= maxIdentLength && !name.contains(QChar(u'\0'));
}

namespace {

QString quoteWhole(const QString& name, QChar quote) {
    if (!SqlGuard::isQuotableName(name)) throw ArgumentError(QStringLiteral("非法标识符"));
    QString inner = name;
    inner.replace(quote, QString(2, quote));
    return quote + inner + quote;
}

}  // namespace

QString SqlGuard::quotePgName(const QString& name) { return quoteWhole(name, u'"'); }

QString SqlGuard::quoteMysqlName(const QString& name) { return quoteWhole(name, u'`'); }

}  // namespace virel
