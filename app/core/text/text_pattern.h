#pragma once

#include <QRegularExpression>
#include <QString>

namespace virel {

// A regular expression that matches any text. QRegularExpression finds nothing at all in a text that holds a
// lone UTF-16 surrogate, so a rule that replaces or refuses what it finds would let such a text through
// whole (a password left in a log line, a DROP read as harmless). Every subject is made well-formed first
// (lone surrogates become U+FFFD, offsets unchanged); every pattern in the program goes through here.
class TextPattern {
  public:
    explicit TextPattern(const QString& pattern,
                         QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);

    // The first match; its captures refer to the well-formed subject.
    QRegularExpressionMatch match(const QString& subject) const;
    QRegularExpressionMatchIterator globalMatch(const QString& subject) const;
    // The subject with every match replaced by after (QString::replace's rules for after).
    QString replaceAll(const QString& subject, const QString& after) const;

  private:
    QRegularExpression expression_;
};

}  // namespace virel
