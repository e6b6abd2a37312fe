// Text against what it is drawn on: the light appearance's pairs of text and ground, and the kind colours of
// badges and the type picker, which are fixed and bright.

#include "virel_design/src/controls/type_badge.h"
#include "virel_design/src/virel_asset_kind.h"
#include "virel_design/src/virel_contrast.h"
#include "virel_design/src/virel_palette.h"

#include <gtest/gtest.h>

namespace virel::design {
namespace {

using R = VirelColorRole;

TEST(Contrast, RatiosOfKnownPairs) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(over(withAlpha(Qt::black, 0.5), Qt::white).red(), 128, 1);
}

// Every text colour of the light appearance on every ground of it reaches 4.5:1.
TEST(Contrast, TheLightPalettesTextReadsOnEachOfItsGrounds) {
    const VirelPalette& p = VirelPalette::light();
    for (R text : {R::text, R::textSecondary, R::textMuted, R::accent, R::amber, R::danger, R::success, R::warning,
                   R::violet, R::red}) {
        for (R ground : {R::background, R::surface, R::panel}) {
            EXPECT_GE(contrastRatio(p.color(text), p.color(ground)), 4.5)
                << static_cast<int>(text) << " on " << static_cast<int>(ground);
        }
    }
}

// A kind's text on its badge's fill: at least 4.5:1 in every appearance; a colour that reads already stays.
TEST(Contrast, KindTextReadsOnItsBadgeInEveryAppearance) {
    for (const VirelPalette* p : {&VirelPalette::dark(), &VirelPalette::soft(), &VirelPalette::light()}) {
        for (int k = 0; k <= static_cast<int>(VirelAssetKind::baota); ++k) {
            const auto kind = static_cast<VirelAssetKind>(k);
            const TypeBadge::Colors colors = TypeBadge::colorsFor(kind, *p);
            const QColor ground = over(colors.fill, p->surface());
            EXPECT_GE(contrastRatio(colors.foreground, ground), 4.5) << k;
            const QColor own = assetKindInfo(kind).color;
            if (contrastRatio(own, ground) >= 4.5) {
                EXPECT_EQ(colors.foreground, own) << k;
            }
            EXPECT_EQ(colors.fill, withAlpha(own, 0.12));
        }
    }
    // The light appearance's host badge stood at 2:1.
    const QColor host = assetKindInfo(VirelAssetKind::host).color;
    EXPECT_LT(contrastRatio(host, VirelPalette::light().surface()), 2.5);
    EXPECT_GE(contrastRatio(readableOn(host, VirelPalette::light().surface()), VirelPalette::light().surface()), 4.5);
}

}  // namespace
}  // namespace virel::design
