// Server text in the metrics panel and the process table: nothing in a name can change how it or its
// neighbours are shown.

#include "app/features/ssh/plain_server_text.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(PlainServerTextTest, ControlsThatChangeHowTextShowsAreReplaced) {
    const QString r(QChar::ReplacementCharacter);
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"a terminal escape", QStringLiteral("a\x1b]0;t\x07z"),
         QStringLiteral("a") + r + QStringLiteral("]0;t") + r + u'z'},
        {"a line break", QStringLiteral("a\nb\r"), QStringLiteral("a") + r + u'b' + r},
        {"right-to-left override", QStringLiteral("evil\u202Egpj.exe"),
         QStringLiteral("evil") + r + QStringLiteral("gpj.exe")},
        {"embeddings and pop", QStringLiteral("\u202A\u202B\u202C\u202Dx"), r + r + r + r + u'x'},
        {"isolates", QStringLiteral("\u2066\u2067\u2068\u2069x"), r + r + r + r + u'x'},
        {"marks", QStringLiteral("\u200E\u200F\u061Cx"), r + r + r + u'x'},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a") + r + u'b' + r + u'c'},
        {"next line", QStringLiteral("a\u0085b"), QStringLiteral("a") + r + u'b'},
        // Ordinary text stays as it is: other scripts, joiners, marks, pictographs.
        {"ordinary text", QStringLiteral("postgres: 检查点 ١٢٣ e\u0301 \U0001F468\u200D\U0001F4BB"),
         QStringLiteral("postgres: 检查点 ١٢٣ e\u0301 \U0001F468\u200D\U0001F4BB")},
    };
    for (const auto& c : cases) EXPECT_EQ(plainServerText(c.text), c.shown) << c.name;
}

}  // namespace
}  // namespace virel
