#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace virel::design {
namespace {

// A fingerprint has no blank to break at: it wraps anywhere, and a third line is cut into the second.
TEST(VirelLabel, MaxLinesCutsTheLastShownLineWithAnEllipsis) {
    const QString text = QStringLiteral("ssh-ed25519 · SHA256:") + QString(43, QLatin1Char('A'));
    VirelLabel label(text, monoFont(11), VirelColorRole::textMuted);
    label.setWordWrap(true);
    const int width = static_cast<int>(QFontMetricsF(monoFont(11)).horizontalAdvance(QString(18, QLatin1Char('A'))));
    const QStringList all = label.shownLines(width);
    ASSERT_GE(all.size(), 3) << "the text must need more than two lines at this width";
    EXPECT_EQ(all.join(QString()).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));

    label.setMaxLines(2);
    const QStringList cut = label.shownLines(width);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[0], all[0]);
    EXPECT_TRUE(cut[1].endsWith(QChar(0x2026))) << cut[1].toStdString();
    EXPECT_TRUE(all[1].startsWith(cut[1].chopped(1)));
    EXPECT_EQ(label.heightForWidth(width), 2 * label.heightForWidth(10000));

    // Text that fits is shown whole, without an ellipsis.
    EXPECT_EQ(label.shownLines(10000), QStringList({text}));
}

}  // namespace
}  // namespace virel::design
