#include "virel_design/src/controls/notice_area.h"

#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/window_shape.h"
#include "virel_design/src/virel_fonts.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace virel::test {
namespace {

// Whether a line ends inside a word that goes on at the start of the next one, though the word would have fit
// on a line of that width.
bool breaksInsideAWord(const QStringList& lines, const QString& text, int width) {
    const QFontMetrics metrics(design::interfaceFont(13));
    static const QRegularExpression wordEnd(QStringLiteral("[A-Za-z0-9]$"));
    static const QRegularExpression wordStart(QStringLiteral("^[A-Za-z0-9]"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].contains(wordEnd) || !lines[i + 1].contains(wordStart)) continue;
        // Both pieces together as one word of the text: the line was broken inside it.
        const QString lastWord = lines[i].section(u' ', -1);
        const QString firstWord = lines[i + 1].section(u' ', 0, 0);
        if (text.contains(lastWord + firstWord) && metrics.horizontalAdvance(lastWord + firstWord) <= width) {
            return true;
        }
    }
    return false;
}

TEST(NoticeAreaTest, LinesBreakBetweenWordsAtEveryWidth) {
    const QString text = QStringLiteral(
        "PostgreSQL 连接失败：connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password "
        "authentication failed for user \"app\"");
    for (int width = 80; width <= 600; width += 3) {
        SCOPED_TRACE(width);
        const QStringList lines = design::wrapNoticeText(text, width);
        EXPECT_FALSE(breaksInsideAWord(lines, text, width)) << lines.join(u'|').toStdString();
        QString joined = lines.join(QString());
        joined.remove(u' ');
        QString all = text;
        all.remove(u' ');
        EXPECT_EQ(joined, all) << "nothing is lost";
        const QFontMetrics metrics(design::interfaceFont(13));
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), width + 1) << line.toStdString();
    }
    // A word wider than the line is the one thing broken inside; the text's own line breaks stay.
    const QStringList longWord = design::wrapNoticeText(QStringLiteral("x").repeated(200), 100);
    EXPECT_GT(longWord.size(), 1);
    EXPECT_EQ(design::wrapNoticeText(QStringLiteral("one\ntwo"), 400), QStringList({"one", "two"}));
}

TEST(NoticeAreaTest, AShownNoticeHasRoomForEachOfItsLines) {
    auto window = std::make_unique<QWidget>();
    window->resize(360, 400);
    window->show();
    const QString text =
        QStringLiteral("MySQL 连接失败：Access denied for user 'shop'@'localhost' (using password: YES) ").repeated(2);
    design::showNotice(window.get(), text, design::VirelColorRole::danger);
    design::NoticeArea* area = design::NoticeArea::of(window.get());
    ASSERT_TRUE(area && area->isVisible());
    ASSERT_GT(area->lines().size(), 2);
    EXPECT_FALSE(breaksInsideAWord(area->lines(), text, area->width() - 32));
    EXPECT_GE(area->height(),
              static_cast<int>(area->lines().size()) * QFontMetrics(design::interfaceFont(13)).lineSpacing());
    EXPECT_FALSE(grabToPng(window.get(), QStringLiteral("notice_wrapped")).isEmpty());
}

TEST(NoticeAreaTest, AWindowMaskedToItsCardShowsTheNoticeWhileItIsShown) {
    // A dialog window of 800 x 600 that shows only its card in the middle: the notice at the bottom lies outside.
    QWidget window;
    window.resize(800, 600);
    const QRect card(160, 50, 480, 400);
    design::setWindowShape(&window, card);
    window.show();
    EXPECT_EQ(window.mask(), QRegion(card));

    design::showNotice(&window, QStringLiteral("已是最新 0.1.0 (5)"));
    auto* notice = window.findChild<design::NoticeArea*>();
    ASSERT_TRUE(notice && notice->isVisible());
    ASSERT_FALSE(card.intersects(notice->geometry()));
    EXPECT_TRUE(window.mask().contains(notice->geometry().center()));
    EXPECT_FALSE(window.mask().contains(notice->geometry().topLeft())) << "the bar's rounded corner";
    EXPECT_TRUE(window.mask().contains(card.center()));

    // A new shape (the card moved) keeps the notice; its end leaves the card alone.
    const QRect moved = card.translated(0, 20);
    design::setWindowShape(&window, moved);
    EXPECT_TRUE(window.mask().contains(notice->geometry().center()));
    notice->hide();
    EXPECT_EQ(window.mask(), QRegion(moved));
}

TEST(NoticeAreaTest, AWindowWithoutAShapeGetsNoMask) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    design::showNotice(&window, QStringLiteral("已复制"));
    EXPECT_TRUE(window.mask().isEmpty());
}

}  // namespace
}  // namespace virel::test
