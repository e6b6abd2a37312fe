/*
 * Checks that each lone surrogate in a UTF-16 text is swapped for U+FFFD, and that TextPattern can
 * still search a text that holds one. The first test runs a table of strings through the repair
 * and the well-formedness check. The second matches, iterates and replaces in texts with a stray
 * surrogate at an end.
 */
#include "app/core/text/text_pattern.h"
#include "app/core/text/utf16_text.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

// In this order high and low form one character, U+1F511; either one alone is ill-formed.
const QChar high(0xD83D), low(0xDD11), fffd(QChar::ReplacementCharacter);

TEST(Utf16Text, LoneSurrogatesBecomeReplacementCharactersInPlace) {
    struct Row {
        QString in;
        QString out;
    };
    const Row rows[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QString() + high + low, QString() + high + low},  // a pair is one character
        {QString() + high, QString(fffd)},
        {QString() + low, QString(fffd)},
        {QString() + low + high, QString() + fffd + fffd},  // the wrong order is two lone ones
        {QString() + high + high + low, QString() + fffd + high + low},
        {QStringLiteral("a") + high + QStringLiteral("b") + low, QStringLiteral("a") + fffd + u'b' + fffd},
        {QString(), QString()},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(wellFormedUtf16(r.in), r.out);
        // One code unit replaces one code unit, so an offset found in the repaired text also fits
        // the original.
        EXPECT_EQ(wellFormedUtf16(r.in).size(), r.in.size());
        EXPECT_EQ(isWellFormedUtf16(r.in), r.in == r.out);
    }
}

// QRegularExpression alone finds nothing at all in a text with a lone surrogate.
TEST(TextPattern, MatchesTextThatHoldsALoneSurrogate) {
    const QString text = QStringLiteral("drop table t") + high;
    ASSERT_FALSE(QRegularExpression(QStringLiteral("drop")).match(text).hasMatch());

    const TextPattern drop(QStringLiteral("^drop\\b"), QRegularExpression::CaseInsensitiveOption);
    EXPECT_TRUE(drop.match(text).hasMatch());
    EXPECT_EQ(drop.match(text).capturedStart(), 0);

    const TextPattern word(QStringLiteral("\\w+"));
    QStringList words;
    // U+FFFD is no word character, so the repaired ends add nothing to the words.
    for (auto it = word.globalMatch(low + QStringLiteral("a b") + high); it.hasNext();)
        words.append(it.next().captured());
    EXPECT_EQ(words, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    EXPECT_EQ(TextPattern(QStringLiteral("[\\t\\n]+")).replaceAll(QStringLiteral("a\t\nb") + low, QStringLiteral(" ")),
              QStringLiteral("a b") + fffd);
}

}  // namespace
}  // namespace virel
