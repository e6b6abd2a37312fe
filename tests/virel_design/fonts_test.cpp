#include "virel_design/src/virel_fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace virel::design {
namespace {

// Where "Consolas" is missing the substitute must still be fixed-pitch, or metric columns would not line up.
TEST(VirelFonts, MonospaceFontResolvesToAFixedPitchFace) {
    const QFont font = monoFont(13);
    EXPECT_EQ(font.family(), QStringLiteral("Consolas"));
    const QFontInfo info(font);
    EXPECT_TRUE(info.fixedPitch()) << "resolved to " << info.family().toStdString();
    const QFontMetricsF fm(font);
    const qreal w = fm.horizontalAdvance(QLatin1Char('0'));
    for (QChar c : QStringLiteral("iIlW.m_|")) EXPECT_DOUBLE_EQ(fm.horizontalAdvance(c), w) << QString(c).toStdString();
    EXPECT_EQ(info.pixelSize(), 13);
}

// Renders text and tells whether any glyph came out as a missing-glyph box: the picture of every character
// must differ from the picture of a code point no font has.
bool rendersAllGlyphs(const QFont& font, const QString& text) {
    auto picture = [&](const QString& s) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 40, 40), Qt::AlignCenter, s);
        return image;
    };
    const QImage blank = picture(QString());
    const QImage missing = picture(QString(QChar(0x0378)));  // unassigned: drawn as the missing-glyph box
    for (QChar c : text) {
        if (c.isSpace()) continue;
        if (!QFontMetricsF(font).inFont(c)) return false;
        const QImage drawn = picture(QString(c));
        if (drawn == missing || drawn == blank) return false;
    }
    return true;
}

TEST(VirelFonts, InterfaceFontDrawsTheChineseTextsOfTheControls) {
    // Every Chinese text the kit and its split draw.
    const QString texts = QStringLiteral("主机备注数据库宝塔新建资产取消收起资源栏展开对象浏览器");
    EXPECT_TRUE(rendersAllGlyphs(interfaceFont(14), texts));
    EXPECT_TRUE(rendersAllGlyphs(interfaceFont(11, 700, 1.2), texts));
    EXPECT_TRUE(rendersAllGlyphs(interfaceFont(14), QStringLiteral("MySQL PostgreSQL Redis 0123456789")));
}

TEST(VirelFonts, InterfaceFontTakesSizeWeightAndSpacing) {
    const QFont f = interfaceFont(12, 700, 1.2);
    EXPECT_EQ(f.family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(f.pixelSize(), 12);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_EQ(f.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_NEAR(f.letterSpacing(), 1.2, 1.0 / 64);  // Qt keeps spacing in 1/64 px
}

}  // namespace
}  // namespace virel::design
