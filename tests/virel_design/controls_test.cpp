/*
 * Builds the smaller controls of the design library one by one and checks their geometry, colours
 * and callbacks. A control that needs no layout is resized by hand and read back pixel by pixel
 * through ownPixels. Where a layout decides the sizes, the widget is shown and pending events are
 * processed, or the layout is activated, before anything is measured. Expected colours come mostly
 * from the dark palette; tests about a change of appearance create a ThemeController that stays
 * alive while the control is drawn.
 */
#include "virel_design/src/controls/category_chip.h"
#include "virel_design/src/controls/dialog_card.h"
#include "virel_design/src/controls/divider_line.h"
#include "virel_design/src/controls/edged_bar.h"
#include "virel_design/src/controls/empty_guide.h"
#include "virel_design/src/controls/fingerprint_label.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/quick_action_bar.h"
#include "virel_design/src/controls/scan_divider.h"
#include "virel_design/src/controls/section_header.h"
#include "virel_design/src/controls/type_badge.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include "tests/support/coro.h"
#include "tests/virel_design/widget_pixels.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace virel::design {
namespace {

// The vertical gap between two widgets of the same column.
int gapBetween(const QWidget* upper, const QWidget* lower) {
    // Both edges are mapped to window coordinates because the widgets may have different parents.
    // y = height() is the first row below the upper widget, so two widgets that touch give 0.
    const QPoint a = upper->mapTo(upper->window(), QPoint(0, upper->height()));
    const QPoint b = lower->mapTo(lower->window(), QPoint(0, 0));
    return b.y() - a.y();
}

template <typename T = QWidget>
T* named(QWidget& root, const char* name) {
    T* w = root.findChild<T*>(QLatin1String(name));
    // EXPECT reports the missing name; ASSERT cannot be used here because it needs a function that
    // returns void.
    EXPECT_NE(w, nullptr) << name;
    return w;
}

TEST(EmptyGuide, WithoutStepsTheButtonFollowsTheSubtitleAfter20) {
    // The empty list means no steps, so the button comes directly after the subtitle.
    EmptyGuide guide(QStringLiteral("还没有资产"), QStringLiteral("添加第一台主机或数据库"), {}, [] {});
    guide.resize(800, 600);
    guide.show();
    // Lets the layout run; before that the children do not have their final positions.
    QApplication::processEvents();
    auto* title = named(guide, "emptyGuideTitle");
    auto* subtitle = named(guide, "emptyGuideSubtitle");
    auto* create = named<VirelButton>(guide, "emptyGuideCreate");
    EXPECT_EQ(gapBetween(title, subtitle), 8);
    EXPECT_EQ(gapBetween(subtitle, create), 20);
    EXPECT_EQ(guide.findChildren<QWidget*>(QStringLiteral("emptyGuideStep")).size(), 0);
    EXPECT_EQ(create->label(), QStringLiteral("新建资产"));
    EXPECT_EQ(create->width(), EmptyGuide::kMaxWidth);  // full width of the column, at most 420
}

TEST(EmptyGuide, StepsAreNumberedAndTheButtonFollowsAfter28) {
    int created = 0;
    // An empty subtitle leaves out the subtitle widget altogether, as the null lookup below shows,
    // and does not leave a blank line.
    EmptyGuide guide(QStringLiteral("还没有资产"), QString(),
                     {{QStringLiteral("添加凭据"), QStringLiteral("密码或私钥")},
                      {QStringLiteral("添加主机"), QStringLiteral("填写地址与端口")}},
                     [&] { ++created; });
    guide.resize(800, 600);
    guide.show();
    QApplication::processEvents();
    EXPECT_EQ(guide.findChild<QWidget*>(QStringLiteral("emptyGuideSubtitle")), nullptr);
    const auto steps = guide.findChildren<QWidget*>(QStringLiteral("emptyGuideStep"));
    // Stops the test here if the count is wrong, since steps[1] is read below.
    ASSERT_EQ(steps.size(), 2);
    auto* title = named(guide, "emptyGuideTitle");
    auto* create = named<VirelButton>(guide, "emptyGuideCreate");
    // The 8 after the title remains even without a subtitle, and another 24 stand before the first
    // step.
    EXPECT_EQ(gapBetween(title, steps[0]), 8 + 24);
    EXPECT_EQ(gapBetween(steps[0], steps[1]), 14);
    EXPECT_EQ(gapBetween(steps[1], create), 28);
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_EQ(created, 1);
}

TEST(EmptyGuide, ANarrowWindowNarrowsTheColumn) {
    EmptyGuide guide(QStringLiteral("还没有资产"), QStringLiteral("一段很长的说明文字，在窄窗口里应该换行而不是被截断"),
                     {}, [] {});
    guide.resize(300, 600);
    guide.show();
    QApplication::processEvents();
    // With less room than the maximum of 420, the column follows the window. The lower bound of
    // 298 leaves two pixels of tolerance and rules out a column shrunk to its text.
    EXPECT_LE(guide.column()->width(), 300);
    EXPECT_GE(guide.column()->width(), 298);
    auto* subtitle = named<VirelLabel>(guide, "emptyGuideSubtitle");
    EXPECT_GT(subtitle->height(), 30);  // wrapped onto a second line
}

TEST(CategoryChip, SelectedDrawsInItsOwnColourElseInTheAccent) {
    const VirelPalette& p = VirelPalette::dark();
    const QColor teal(0x20, 0xB2, 0xAA);
    CategoryChip coloured(
        QStringLiteral("宝塔"), true, [] {}, VirelColor(teal));
    // colorsFor takes the selected state as an argument, so both states can be asked of one chip.
    // Selected, the chip's own colour is used in full for text and border and at 0.14 for the
    // fill; unselected, it does not appear at all.
    EXPECT_EQ(coloured.colorsFor(true, p).foreground, teal);
    EXPECT_EQ(coloured.colorsFor(true, p).border, teal);
    EXPECT_EQ(coloured.colorsFor(true, p).fill, withAlpha(teal, 0.14));
    EXPECT_EQ(coloured.colorsFor(false, p).foreground, p.textSecondary());
    EXPECT_EQ(coloured.colorsFor(false, p).fill, p.panel());
    EXPECT_EQ(coloured.colorsFor(false, p).border, p.border());
    // No colour is given, so the selected state falls back to the accent.
    CategoryChip plain(QStringLiteral("全部"), true, [] {});
    EXPECT_EQ(plain.colorsFor(true, p).foreground, p.accent());

    coloured.resize(coloured.sizeHint());
    const QImage image = test::ownPixels(coloured);
    // Half the width keeps the sample clear of the corners. The border is opaque, so its colour
    // can be compared exactly.
    EXPECT_EQ(image.pixelColor(coloured.width() / 2, 0).rgb(), teal.rgb());  // the border at the top edge
}

TEST(CategoryChip, TapCallsBackAndTheCallerOwnsTheSelection) {
    int taps = 0;
    CategoryChip chip(QStringLiteral("MySQL"), false, [&] { ++taps; });
    chip.resize(chip.sizeHint());
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // A click only reports; the chip stays unselected until the caller answers with setSelected.
    EXPECT_FALSE(chip.isSelected());
    const QImage before = test::ownPixels(chip);
    chip.setSelected(true);
    EXPECT_TRUE(chip.isSelected());
    // The new colours may not be in the first picture after the change, so the chip is drawn again
    // until it differs.
    ASSERT_TRUE(test::waitUntil([&] { return test::ownPixels(chip) != before; }, 30000));
}

TEST(TypeBadge, KindTable) {
    struct Row {
        VirelAssetKind kind;
        const char* label;
        QRgb color;
        const char* icon;
    };
    // MySQL and the general database kind share one colour, so only the label and the icon tell
    // those two apart.
    const Row rows[] = {
        {VirelAssetKind::host, "主机", 0x5BB8FF, "dns"},
        {VirelAssetKind::mysql, "MySQL", 0xF0A202, "table_chart"},
        {VirelAssetKind::postgres, "PostgreSQL", 0x7B8CFF, "dataset"},
        {VirelAssetKind::redis, "Redis", 0xFF6B6B, "memory"},
        {VirelAssetKind::note, "备注", 0x9AADC0, "sticky_note_2"},
        {VirelAssetKind::database, "数据库", 0xF0A202, "storage"},
        {VirelAssetKind::baota, "宝塔", 0x20B2AA, "dashboard_customize"},
    };
    for (const Row& r : rows) {
        const VirelAssetKindInfo& info = assetKindInfo(r.kind);
        EXPECT_EQ(info.label, QString::fromUtf8(r.label));
        // The table gives colours without alpha, while rgba() has it in the top byte; adding 0xFF
        // there turns 0x5BB8FF into 0xFF5BB8FF.
        EXPECT_EQ(info.color.rgba(), r.color | 0xFF000000u);
        EXPECT_EQ(info.iconName, QLatin1String(r.icon));
        // Catches an icon name that has no file behind it, which the comparison of names alone
        // would miss.
        EXPECT_TRUE(QFile::exists(info.icon().path())) << r.icon;
        // The foreground is left out because it may be adjusted for contrast and need not equal
        // the kind's colour.
        const auto c = TypeBadge::colorsFor(r.kind);
        EXPECT_EQ(c.fill, withAlpha(info.color, 0.12));
        EXPECT_EQ(c.border, withAlpha(info.color, 0.45));
    }
}

// The badge paints the readable form of its kind colour (the table is in contrast_test.cpp): the host badge, 1.5:1
// on the light appearance once, is drawn darker there than on the dark one.
TEST(TypeBadge, PaintsItsReadableColour) {
    QList<QImage> pictures;
    for (VirelAppearance a : {VirelAppearance::dark, VirelAppearance::light}) {
        // Created before the badge and destroyed after it, so the appearance holds for the whole
        // life of the badge. One controller exists at a time, because each pass ends before the
        // next begins.
        ThemeController theme(a);
        TypeBadge badge(VirelAssetKind::host);
        badge.resize(badge.sizeHint());
        pictures.append(test::ownPixels(badge));
    }
    // Shows that the appearance reaches the painted pixels; how much contrast results is not
    // measured here.
    EXPECT_NE(pictures[0], pictures[1]);
}

// A breakable fingerprint: whole on one line where it fits, else in lines of equal length (the last at most a
// few characters shorter), never one character alone, nothing lost.
TEST(FingerprintLabel, BreaksIntoEqualLinesOnlyWhenItMust) {
    const QString fp = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8");
    FingerprintLabel label(fp, 13, VirelColorRole::text, true);
    const int whole = label.sizeHint().width();
    // At exactly the width it asks for, the text must not break.
    EXPECT_EQ(label.linesFor(whole), QStringList{fp});
    // Starts one pixel too narrow and goes down to the smallest width the label allows, in steps
    // of 7 so that many different line counts and remainders come up.
    for (int width = whole - 1; width >= label.minimumSizeHint().width(); width -= 7) {
        SCOPED_TRACE(width);
        const QStringList lines = label.linesFor(width);
        ASSERT_GE(lines.size(), 2);
        // Joined without a separator, the lines must give the original text, so no character is
        // lost, doubled or inserted at a break.
        EXPECT_EQ(lines.join(QString()), fp);
        for (const QString& line : lines) {
            EXPECT_GT(line.size(), 1);
            // The last line may be short by up to the number of lines. For example, 50 characters
            // as 17, 17 and 16 pass, because the limit is 17 - 3 = 14, while 24, 24 and 2 do not.
            EXPECT_GE(line.size(), lines.first().size() - lines.size());
            EXPECT_LE(QFontMetricsF(label.textFont()).horizontalAdvance(line), width);
        }
        // The height must follow the same breaking as linesFor, or a layout would reserve too few
        // or too many lines.
        EXPECT_EQ(label.heightForWidth(width), lines.size() * QFontMetrics(label.textFont()).lineSpacing());
    }
    // The bar's short form never breaks: it asks for its whole width.
    FingerprintLabel bar(QStringLiteral("SHA256:nThbg…Kw6E5SY8"), 10, VirelColorRole::textMuted, false);
    EXPECT_EQ(bar.minimumSizeHint().width(), bar.sizeHint().width());
    // Ten pixels are far too narrow for this text, yet it stays in one piece because breaking is
    // switched off.
    EXPECT_EQ(bar.linesFor(10).size(), 1);
    EXPECT_TRUE(QFontInfo(bar.textFont()).fixedPitch());
}

TEST(TypeBadge, CompactIsSmaller) {
    TypeBadge regular(VirelAssetKind::redis, false);
    TypeBadge compact(VirelAssetKind::redis, true);
    EXPECT_LT(compact.sizeHint().width(), regular.sizeHint().width());
    EXPECT_LT(compact.sizeHint().height(), regular.sizeHint().height());
}

TEST(QuickActionBar, OneButtonPerActionInOrderAndWrapsWithoutOverlap) {
    int opened = 0;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    // The last member of an action chooses its look: true gives the primary variant and false the
    // ghost one, as the checks below confirm.
    auto* bar = new QuickActionBar(VirelAssetKind::host, {{QStringLiteral("SSH"), [&] { ++opened; }, {}, true},
                                                          {QStringLiteral("SFTP"), [] {}, {}, false},
                                                          {QStringLiteral("编辑"), [] {}, {}, false}});
    layout->addWidget(bar);
    // Takes up the spare height of the host, so the bar keeps the height its wrapped runs need.
    layout->addStretch();
    ASSERT_EQ(bar->buttons().size(), 3);
    EXPECT_EQ(bar->buttons()[0]->variant(), VirelButtonVariant::primary);
    EXPECT_EQ(bar->buttons()[1]->variant(), VirelButtonVariant::ghost);
    EXPECT_EQ(bar->buttons()[2]->label(), QStringLiteral("编辑"));
    EXPECT_NE(bar->findChild<TypeBadge*>(), nullptr);

    // 180 pixels are too few for the badge and three buttons side by side, which forces the bar to
    // wrap.
    host.resize(180, 300);
    host.show();
    QApplication::processEvents();
    // Direct children only, so widgets nested inside a button or badge do not count. The four are
    // the badge and the three buttons.
    const auto items = bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(items.size(), 4);
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(bar->rect().contains(items[i]->geometry())) << i;
        // Starting at i + 1 compares each pair once and no item with itself.
        for (int j = i + 1; j < items.size(); ++j) EXPECT_FALSE(items[i]->geometry().intersects(items[j]->geometry()));
    }
    EXPECT_GT(bar->height(), 2 * bar->buttons()[0]->height());  // wrapped into more than two runs
    // Items of a run are centred on one line.
    const QWidget* badge = bar->findChild<TypeBadge*>();
    // The badge and the first button share the first run, so their centres must lie at the same
    // height although their own heights may differ.
    EXPECT_EQ(badge->geometry().center().y(), bar->buttons()[0]->geometry().center().y());
    QTest::mouseClick(bar->buttons()[0], Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

TEST(ScanDivider, DrawsItsPictureAgainOnlyWhenTheAccentChanges) {
    ThemeController theme(VirelAppearance::dark);
    ScanDivider divider;
    divider.resize(300, ScanDivider::kHeight);
    // Two paints with nothing changed between them must share one rendered picture, so the count
    // below is 1 and not 2.
    test::ownPixels(divider);
    test::ownPixels(divider);
    EXPECT_EQ(divider.renderCount(), 1);
    theme.setAppearance(VirelAppearance::light, false);
    // The changed accent makes this paint render anew. A picture kept from the dark appearance
    // would show the old accent at the centre.
    const QImage image = test::ownPixels(divider);
    EXPECT_EQ(divider.renderCount(), 2);
    EXPECT_EQ(image.pixelColor(150, 6).rgb(), VirelPalette::light().accent().rgb());  // the centre of the line
    EXPECT_EQ(image.pixelColor(1, 4).alpha(), qRound(0.7 * 255));                     // a tick
    // A point above the line and away from the ticks stays clear, so whatever lies behind the
    // divider shows through.
    EXPECT_EQ(image.pixelColor(150, 2).alpha(), 0);
}

// The 1-px lines and frames of bars and boxes: each pixel of the edge in the border colour (or the one given), the
// rest in the fill.
TEST(DividerLine, SpansItsColumnOnePixelHighAtItsOpacity) {
    const VirelPalette& p = VirelPalette::dark();
    // At opacity 1.0 the plain border colour is expected; at 0.6 the same colour with its alpha
    // reduced.
    for (const auto& [opacity, expected] : {std::pair{1.0, p.border()}, {0.6, withAlpha(p.border(), 0.6)}}) {
        SCOPED_TRACE(opacity);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* line = new DividerLine(&column, opacity);
        layout->addWidget(line);
        layout->addStretch(1);
        column.resize(200, 40);
        column.show();
        layout->activate();
        // The line takes the full width of 200 and one row, while the stretch below it takes the
        // other 39.
        EXPECT_EQ(line->geometry(), QRect(0, 0, 200, 1));
        const QImage image = test::ownPixels(*line);
        // Both ends and the middle are sampled, so a line that stops short on either side is
        // noticed.
        for (int x : {0, 100, 199}) test::expectColorNear(image.pixelColor(x, 0), expected, "line");
    }
}

TEST(EdgedBar, ALineInTheBorderColourAlongItsEdgeOverTheFill) {
    const VirelPalette& p = VirelPalette::dark();
    // lineY is the row of the edge line and fillY the row at the opposite edge, which must carry
    // no line. In a bar 30 pixels high, the bottom edge is row 29.
    struct Row {
        VirelColorRole fill;
        BarEdge edge;
        int lineY;
        int fillY;
    };
    for (const Row& row :
         {Row{VirelColorRole::surface, BarEdge::bottom, 29, 0}, Row{VirelColorRole::surface, BarEdge::top, 0, 29},
          Row{VirelColorRole::panel, BarEdge::bottom, 29, 0}}) {
        // The row of the line and the fill together tell the three cases apart in a failure
        // message.
        SCOPED_TRACE(row.lineY * 10 + static_cast<int>(row.fill));
        EdgedBar bar(row.fill, row.edge);
        bar.resize(200, 30);
        const QImage image = test::ownPixels(bar);
        for (int x : {0, 100, 199}) {
            EXPECT_EQ(image.pixelColor(x, row.lineY), p.border()) << x;
            EXPECT_EQ(image.pixelColor(x, row.fillY), p.color(row.fill)) << x;
            // The middle row shows that the fill covers the area between the two edges.
            EXPECT_EQ(image.pixelColor(x, 15), p.color(row.fill)) << x;
        }
    }
}

TEST(DialogCard, FillInsideAOnePixelBorderInTheColourItIsGiven) {
    const VirelPalette& p = VirelPalette::dark();
    const QColor teal(0x20, 0xB2, 0xAA);
    // Each row keeps a function and not a card, because widgets cannot be copied into a table and
    // each case calls the constructor with different arguments.
    struct Row {
        const char* name;
        std::function<std::unique_ptr<DialogCard>()> make;
        QColor fill;
        QColor border;
    };
    const Row rows[] = {
        {"defaults", [] { return std::make_unique<DialogCard>(); }, p.surface(), p.border()},
        {"fill", [] { return std::make_unique<DialogCard>(nullptr, VirelColorRole::panel); }, p.panel(), p.border()},
        {"fill and border", [&] { return std::make_unique<DialogCard>(nullptr, VirelColorRole::panel, teal); },
         p.panel(), teal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<DialogCard> card = row.make();
        card->resize(60, 30);
        const QImage image = test::ownPixels(*card);
        // The card is 60 by 30, so its outermost pixels are columns 0 and 59 and rows 0 and 29.
        // The point (0, 0) also shows that the corner is square.
        for (const QPoint& at : {QPoint(0, 0), QPoint(0, 15), QPoint(59, 15), QPoint(30, 0), QPoint(30, 29)}) {
            EXPECT_EQ(image.pixelColor(at), row.border) << at.x() << "," << at.y();
        }
        // One pixel further in on each side the fill must already begin; a border two pixels thick
        // would fail here.
        for (const QPoint& at : {QPoint(1, 15), QPoint(58, 15), QPoint(30, 1), QPoint(30, 28)}) {
            EXPECT_EQ(image.pixelColor(at), row.fill) << at.x() << "," << at.y();
        }
    }
}

TEST(SectionHeader, ShowsTheTitleInUpperCaseAndTheCount) {
    SectionHeader lower(QStringLiteral("servers"), 12, VirelColorRole::accent);
    SectionHeader upper(QStringLiteral("SERVERS"), 12, VirelColorRole::accent);
    // The count is the same in both headers, so any difference could come only from the case of
    // the title.
    EXPECT_EQ(lower.sizeHint(), upper.sizeHint());
    lower.resize(lower.sizeHint());
    upper.resize(upper.sizeHint());
    EXPECT_EQ(test::ownPixels(lower), test::ownPixels(upper));
    const QImage image = test::ownPixels(lower);
    EXPECT_EQ(image.pixelColor(1, lower.height() / 2).rgb(), VirelPalette::dark().accent().rgb());  // the bar
    SectionHeader more(QStringLiteral("servers"), 120, VirelColorRole::accent);
    // A third digit needs more room, which shows that the count is part of the measured width.
    EXPECT_GT(more.sizeHint().width(), lower.sizeHint().width());
}

TEST(HudPanel, ChamferedCornersAreCutAndTheBorderMarksHighlight) {
    HudPanel panel(new QLabel(QStringLiteral("内容")));
    panel.setTitle(QStringLiteral("host metrics"));
    panel.resize(240, 140);
    // The samples lie one pixel in from each corner of the 240 by 140 panel. Two opposite corners
    // are cut away and stay transparent, and the other two are square and opaque.
    const QImage plain = test::ownPixels(panel);
    EXPECT_EQ(plain.pixelColor(1, 1).alpha(), 0);      // top-left cut
    EXPECT_EQ(plain.pixelColor(238, 138).alpha(), 0);  // bottom-right cut
    EXPECT_EQ(plain.pixelColor(238, 1).alpha(), 255);  // top-right kept
    EXPECT_EQ(plain.pixelColor(1, 138).alpha(), 255);  // bottom-left kept
    EXPECT_EQ(plain.pixelColor(120, 0).rgb(), VirelPalette::dark().border().rgb());
    panel.setHighlighted(true);
    // Read at the same point in the middle of the top edge as before, so the highlight is the one
    // thing that changed.
    const QColor edge = test::ownPixels(panel).pixelColor(120, 0);
    EXPECT_NE(edge.rgb(), VirelPalette::dark().border().rgb());
    EXPECT_GT(edge.blue(), edge.red());  // the accent shows through
    // Unlike VirelButton's label(), title() returns the text already in capitals.
    EXPECT_EQ(panel.title(), QStringLiteral("HOST METRICS"));

    // With a cut of 10 on a 100 by 50 rectangle, the path starts at (10, 0), runs along the top,
    // goes down the right side to (100, 40), cuts across to (90, 50) and comes back by the bottom
    // left to (0, 10). The indices fix the order of the points as well as their values.
    const QPainterPath path = HudPanel::chamferPath(QRectF(0, 0, 100, 50));
    EXPECT_EQ(path.elementAt(0), QPointF(10, 0));
    EXPECT_EQ(path.elementAt(2), QPointF(100, 40));
    EXPECT_EQ(path.elementAt(3), QPointF(90, 50));
    EXPECT_EQ(path.elementAt(5), QPointF(0, 10));
}

TEST(HudPanel, FooterSitsOnAPanelBandAndExpandFillsTheHeight) {
    auto* content = new QLabel(QStringLiteral("内容"));
    auto* footer = new QLabel(QStringLiteral("底部"));
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new HudPanel(content);
    panel->setFooter(footer);
    layout->addWidget(panel);
    host.resize(300, 400);
    host.show();
    QApplication::processEvents();
    // The host is 400 high and its layout has no stretch, so a panel that gave way to the spare
    // room would be much taller.
    EXPECT_LT(panel->height(), 200);  // only its content's height
    const QImage image = test::ownPixels(*panel);
    // The footer sits in a band widget of its own. Its y is used directly as a row of the panel's
    // picture; that row is the separating line, and two rows below it the band's fill has begun.
    const int bandTop = footer->parentWidget()->y();
    EXPECT_EQ(image.pixelColor(5, bandTop).rgb(), VirelPalette::dark().border().rgb());
    EXPECT_EQ(image.pixelColor(5, bandTop + 2).rgb(), VirelPalette::dark().panel().rgb());

    panel->setExpand(true);
    // The new height arrives through the event loop, so it has to run before the panel is measured
    // again.
    QApplication::processEvents();
    EXPECT_EQ(panel->height(), 400);
    // The extra height has to go to the area around the content and not to the footer band.
    EXPECT_GT(content->parentWidget()->height(), 300);
}

}  // namespace
}  // namespace virel::design
