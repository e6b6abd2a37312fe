/*
 * Reads a typed line by trying a fixed table of operator patterns in order. The first entry that
 * matches, and whose left side is a known column, decides the condition; a match with an unknown
 * left side only moves the search on to the next entry.
 */
#include "app/core/sql/filter/sql_filter_parser.h"

#include "app/core/text/text_pattern.h"

#include <QList>

namespace virel {

namespace {

struct OpPattern {
    TextPattern pattern;
    SqlFilterOp op;
};

// Tried in order: the two-character comparisons before their one-character prefixes.
const QList<OpPattern>& ops() {
    static const QList<OpPattern> table = [] {
        const auto cased = QRegularExpression::UseUnicodePropertiesOption;
        const auto caseless = cased | QRegularExpression::CaseInsensitiveOption;
        // The column is group 1 and the value group 3, so an operator text must add no capturing
        // group of its own. The lazy first group ends the column at the first operator found.
        // Blanks are optional: age>=18 reads like age >= 18, and if > were tried first, its value
        // would be "= 18".
        const auto binary = [](const QString& op) { return QStringLiteral(R"(^\s*(.+?)\s*(%1)\s*(.+?)\s*$)").arg(op); };
        // At least one blank must precede the operator, which keeps 为空 from matching the end of
        // 不为空.
        const auto unary = [](const QString& op) { return QStringLiteral(R"(^\s*(.+?)\s+(%1)\s*$)").arg(op); };
        return QList<OpPattern>{
            {TextPattern(binary(QStringLiteral(">=|≥")), cased), SqlFilterOp::gte},
            {TextPattern(binary(QStringLiteral("<=|≤")), cased), SqlFilterOp::lte},
            {TextPattern(binary(QStringLiteral("<>|!=|≠")), cased), SqlFilterOp::ne},
            {TextPattern(binary(QStringLiteral(">")), cased), SqlFilterOp::gt},
            {TextPattern(binary(QStringLiteral("<")), cased), SqlFilterOp::lt},
            {TextPattern(binary(QStringLiteral("==|=")), cased), SqlFilterOp::eq},
            {TextPattern(binary(QStringLiteral("包含|contains|like")), caseless), SqlFilterOp::contains},
            {TextPattern(binary(QStringLiteral(R"(开头是|starts?\s*with)")), caseless), SqlFilterOp::startsWith},
            {TextPattern(binary(QStringLiteral(R"(结尾是|ends?\s*with)")), caseless), SqlFilterOp::endsWith},
            {TextPattern(unary(QStringLiteral(R"(IS\s+NULL|为\s*NULL|为空)")), caseless), SqlFilterOp::isNull},
            {TextPattern(unary(QStringLiteral(R"(IS\s+NOT\s+NULL|非\s*NULL|不为空)")), caseless),
             SqlFilterOp::isNotNull},
        };
    }();
    return table;
}

std::optional<QString> knownColumn(QString typed, const QStringList& knownColumns) {
    typed = typed.trimmed();
    // Quotes and brackets are dropped wherever they stand, so [Name] and `name` both find the
    // column Name.
    for (QChar q : {u'`', u'"', u'\'', u'[', u']'}) typed.remove(q);
    for (const QString& c : knownColumns) {
        if (c.compare(typed, Qt::CaseInsensitive) == 0) return c;
    }
    return std::nullopt;
}

}  // namespace

std::optional<SqlColumnFilter> SqlFilterParser::tryParse(const QString& text, const QStringList& knownColumns) {
    const QString line = text.trimmed();
    if (line.isEmpty()) return std::nullopt;
    for (const OpPattern& entry : ops()) {
        const QRegularExpressionMatch m = entry.pattern.match(line);
        if (!m.hasMatch()) continue;
        const std::optional<QString> column = knownColumn(m.captured(1), knownColumns);
        // The operator may belong to the value: in "name contains x>5" the pattern for > takes
        // "name contains x" as the column, which is unknown, and the later contains entry then
        // gives name and "x>5".
        if (!column) continue;
        const bool unary = entry.op == SqlFilterOp::isNull || entry.op == SqlFilterOp::isNotNull;
        const QString value = unary ? QString() : m.captured(3).trimmed();
        if (unary || !value.isEmpty()) return SqlColumnFilter{*column, entry.op, value};
    }
    return std::nullopt;
}

}  // namespace virel
