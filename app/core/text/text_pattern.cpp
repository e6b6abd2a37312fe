/*
 * Passes each subject through wellFormedUtf16 before the expression sees it, so matching and
 * replacing work on the same text.
 */
#include "app/core/text/text_pattern.h"

#include "app/core/text/utf16_text.h"

namespace virel {

TextPattern::TextPattern(const QString& pattern, QRegularExpression::PatternOptions options)
    : expression_(pattern, options) {
    Q_ASSERT(expression_.isValid());
}

QRegularExpressionMatch TextPattern::match(const QString& subject) const {
    return expression_.match(wellFormedUtf16(subject));
}

QRegularExpressionMatchIterator TextPattern::globalMatch(const QString& subject) const {
    return expression_.globalMatch(wellFormedUtf16(subject));
}

QString TextPattern::replaceAll(const QString& subject, const QString& after) const {
    // The replacement edits the returned string, so the caller's subject stays as it was.
    return wellFormedUtf16(subject).replace(expression_, after);
}

}  // namespace virel
