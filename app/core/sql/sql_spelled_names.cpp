/*
 * Resolves SQL name tokens to the names they stand for and rewrites a statement with them.
 * spelledOut walks the tokens and hands each quoted name to spelledName, which strips the quotes,
 * decodes Unicode escapes where they apply and reports the last token it used, so the walk resumes
 * after it.
 */
#include "app/core/sql/sql_spelled_names.h"

#include <algorithm>

namespace virel {
namespace {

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
        // The length is checked before any digit is read, so an escape cut off by the end of the
        // name is not read past it.
        bool ok = start + digits <= name.size();
        for (qsizetype d = 0; ok && d < digits; ++d) {
            const int v = hexValue(name[start + d]);
            ok = v >= 0;
            cp = cp * 16 + char32_t(std::max(v, 0));
        }
        // Six hex digits can exceed the last code point, 0x10ffff. A malformed escape keeps its
        // escape character, and the characters after it are read as usual.
        if (!ok || cp > 0x10ffff) {
            out += name[k];
            continue;
        }
        out += QString::fromUcs4(&cp, 1);
        // Stops on the last digit, as the loop adds one: for \0041 at 0, start is 1 and k becomes
        // 4.
        k = start + digits - 1;
    }
    return out;
}

bool isQuotedName(const QString& sql, const SqlToken& tok) {
    return tok.kind == SqlTokenKind::quotedName || (tok.kind == SqlTokenKind::string && sql[tok.begin] == u'"');
}

}  // namespace

std::optional<SqlSpelledName> spelledName(const QString& sql, const QList<SqlToken>& t, qsizetype k,
                                          const SqlReading& r) {
    const SqlToken& tok = t[k];
    if (tok.kind == SqlTokenKind::word) return SqlSpelledName{tok.text(sql).toString(), false, k};
    if (!isQuotedName(sql, tok)) return std::nullopt;

    SqlSpelledName out{unquotedName(sql, tok), true, k};
    // The three tokens must touch; with blanks between them, & is an operator on a column u.
    const bool unicodeName = r.dialect == SqlDialect::postgres && k >= 2 && t[k - 1].isSymbol(sql, u'&') &&
                             t[k - 2].isWord(sql, u"u") && t[k - 1].begin == t[k - 2].end && tok.begin == t[k - 1].end;
    if (!unicodeName) return out;
    QChar esc = u'\\';
    const qsizetype u = nextCodeToken(t, k);
    if (u < t.size() && t[u].isWord(sql, u"uescape")) {
        const qsizetype c = nextCodeToken(t, u);
        // Three units are two quotes and one character, so the escape character is at begin + 1.
        if (c < t.size() && t[c].kind == SqlTokenKind::string && t[c].end - t[c].begin == 3) {
            esc = sql[t[c].begin + 1];
            out.last = c;  // U&"..." UESCAPE '!' (5) is a call
        }
    }
    out.name = decodeUnicodeEscapes(out.name, esc);
    return out;
}

QString spelledOut(const QString& sql, const QList<SqlToken>& t, const SqlReading& r) {
    QString out;
    out.reserve(sql.size());
    for (qsizetype k = 0; k < t.size(); ++k) {
        const SqlToken& tok = t[k];
        if (tok.isComment()) {
            out += u' ';
        } else if (isQuotedName(sql, tok)) {
            // Never null here, since isQuotedName has just held for this token.
            const SqlSpelledName n = *spelledName(sql, t, k, r);
            out += n.name;
            k = n.last;
        } else {
            out += tok.text(sql);
        }
    }
    return out;
}

}  // namespace virel
