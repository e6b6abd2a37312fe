#include "app/core/logging/redact.h"

#include "app/core/text/text_pattern.h"
#include "app/core/text/utf16_text.h"

namespace virel {
namespace {

// The patterns are never destroyed: a thread still ending while the process exits may log after the static
// destructors have run.

// A block that lacks its END line is redacted to the end of the text: a cut-off key is still a key.
const TextPattern& privateKeyBlock() {
    static const auto* rx = new TextPattern(
        QStringLiteral("-----BEGIN [A-Z ]*PRIVATE KEY-----(?:[\\s\\S]*?-----END [A-Z ]*PRIVATE KEY-----|[\\s\\S]*$)"));
    return *rx;
}

// The words are tried in this order at each position; the value is one run of non-blank characters, or for
// authorization everything to the end of the line.
const TextPattern& credentialAssignment() {
    static const auto* rx = new TextPattern(
        QStringLiteral(
            "(password|passwd|pwd|secret|token)(\\s*)[:=]\\s*\\S+|(authorization)(\\s*)[:=]\\s*\\S[^\\r\\n]*"),
        QRegularExpression::CaseInsensitiveOption);
    return *rx;
}

// Any database address with user information, including the postgresql, rediss and mariadb spellings.
const TextPattern& databaseAddress() {
    static const auto* rx =
        new TextPattern(QStringLiteral("(mysql|mariadb|postgresql|postgres|rediss|redis)://[^@\\s]+@"),
                        QRegularExpression::CaseInsensitiveOption);
    return *rx;
}

template <typename Replace>
QString replaceAll(const QString& text, const TextPattern& rx, Replace replace) {
    QString out;
    qsizetype last = 0;
    auto it = rx.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += replace(m);
        last = m.capturedEnd();
    }
    if (last == 0) return text;
    out += QStringView(text).mid(last);
    return out;
}

}  // namespace

QString redact(const QString& text) {
    const QString marker = QStringLiteral(":***");
    // The patterns match in the well-formed text, so the pieces between matches are copied from it too.
    QString out = replaceAll(wellFormedUtf16(text), privateKeyBlock(),
                             [&marker](const QRegularExpressionMatch&) { return marker; });
    out = replaceAll(out, credentialAssignment(), [&marker](const QRegularExpressionMatch& m) {
        if (m.capturedStart(1) >= 0) return m.captured(1) + m.captured(2) + marker;
        return m.captured(3) + m.captured(4) + marker;
    });
    out = replaceAll(out, databaseAddress(),
                     [&marker](const QRegularExpressionMatch& m) { return m.captured(1) + marker; });
    return out;
}

}  // namespace virel
