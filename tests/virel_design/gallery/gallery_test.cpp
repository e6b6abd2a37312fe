/*
 * Runs the gallery page and the dialog once for each of the three appearances, checks the geometry
 * of the live widgets and saves what they paint as pictures. Each case makes its ThemeController
 * first, then builds and shows its widget and lets pending events run, so that the layout has
 * settled before expectLaidOutCleanly reads any geometry. galleryName supplies both the suffix of
 * the picture names and the names of the parameterised cases. The last case holds an animated
 * change of appearance part-way and saves that single frame.
 */
#include "tests/virel_design/gallery/gallery_page.h"

#include "tests/support/screen/screen_grab.h"
#include "tests/virel_design/widget_pixels.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_fonts.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace virel::test {
namespace {

QString galleryName(design::VirelAppearance appearance) {
    switch (appearance) {
        case design::VirelAppearance::dark:
            return QStringLiteral("dark");
        case design::VirelAppearance::soft:
            return QStringLiteral("soft");
        case design::VirelAppearance::light:
            return QStringLiteral("light");
    }
    return QString();
}

using design::ThemeController;
using design::VirelAppearance;

// Flattens nested layouts into one list, so that widgets of different inner layouts are compared
// with each other too. A spacer is neither a widget nor a layout and drops out.
void collectLayoutWidgets(QLayout* layout, QList<QWidget*>& out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            // A hidden widget normally takes no room in its layout, so its old geometry could seem
            // to overlap a neighbour.
            if (!w->isHidden()) out.append(w);
        } else if (QLayout* inner = item->layout()) {
            collectLayoutWidgets(inner, out);
        }
    }
}

QString describe(const QWidget* w) {
    return QStringLiteral("%1 '%2' %3,%4 %5x%6")
        .arg(QLatin1String(w->metaObject()->className()), w->objectName())
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

// Nothing clipped or overlapping: every shown widget lies inside its parent, is at least its minimum size
// (and a fixed-width one its full width, so no text is cut), and the widgets of one layout do not overlap.
void expectLaidOutCleanly(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if root did. Windows are left out because
        // their geometry is in screen coordinates, not in those of the parent.
        if (w->isWindow() || !w->isVisibleTo(root)) continue;
        const std::string what = describe(w).toStdString();
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << what;
        const QSize min = w->minimumSizeHint();
        // An invalid hint means that the widget states no minimum.
        if (min.isValid()) {
            EXPECT_GE(w->width(), min.width()) << what;
            EXPECT_GE(w->height(), min.height()) << what;
        }
        if (w->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed && w->sizeHint().isValid()) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << what;
        }
        // A label whose height follows its width may wrap and be narrower than its hint; one
        // without that has a single width at which its text is whole.
        if (auto* label = qobject_cast<design::VirelLabel*>(w); label && !label->hasHeightForWidth()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << "elided: " << what;
        }
        if (QLayout* layout = w->layout()) {
            QList<QWidget*> items;
            collectLayoutWidgets(layout, items);
            for (int i = 0; i < items.size(); ++i) {
                for (int j = i + 1; j < items.size(); ++j) {
                    // Rectangles that only touch pass: one over x 0 to 9 and one over x 10 to 19
                    // share no pixel.
                    EXPECT_FALSE(items[i]->geometry().intersects(items[j]->geometry()))
                        << describe(items[i]).toStdString() << " overlaps " << describe(items[j]).toStdString();
                }
            }
        }
    }
}

class Gallery : public ::testing::TestWithParam<VirelAppearance> {};

TEST_P(Gallery, EveryControlIsLaidOutCleanlyAndWrittenToAPicture) {
    ThemeController theme(GetParam());
    std::unique_ptr<QWidget> page(buildGalleryPage());
    page->resize(page->sizeHint());
    page->show();
    QApplication::processEvents();
    expectLaidOutCleanly(page.get());
    const QString path = grabToPng(page.get(), QStringLiteral("design_gallery_%1").arg(galleryName(GetParam())));
    EXPECT_FALSE(path.isEmpty());
}

TEST_P(Gallery, DialogFrameOverItsWindow) {
    ThemeController theme(GetParam());
    QWidget window;
    window.resize(900, 640);
    theme.attach(&window);
    window.show();
    for (bool busy : {false, true}) {
        // Owned by this round of the loop, so the idle dialog is gone before the busy one is
        // built, and both before the window.
        std::unique_ptr<QWidget> dialog(buildGalleryDialog(&window, busy));
        dialog->show();
        QApplication::processEvents();
        expectLaidOutCleanly(dialog.get());

        // The dialog is translucent: draw its own pixels over the window's picture.
        QImage picture = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&picture);
        // The subtraction turns a screen position into one within the window's picture: a dialog
        // at 350,220 over a window at 100,100 is drawn at 250,120.
        p.drawImage(dialog->geometry().topLeft() - window.geometry().topLeft(), ownPixels(*dialog));
        p.end();
        const QString name = QStringLiteral("design_dialog_%1%2")
                                 .arg(galleryName(GetParam()), busy ? QStringLiteral("_busy") : QString());
        EXPECT_FALSE(savePng(picture, name).isEmpty());
    }
}

// gtest needs a unique, non-empty alphanumeric name for each value, so these cases end in /dark,
// /soft and /light.
INSTANTIATE_TEST_SUITE_P(Appearances, Gallery,
                         ::testing::Values(VirelAppearance::dark, VirelAppearance::soft, VirelAppearance::light),
                         [](const auto& info) { return galleryName(info.param).toStdString(); });

// One frame of the cross-fade, to see that the kit's controls fade while the standard widgets switch half-way.
TEST(GalleryFade, MidWayFromDarkToLight) {
    ThemeController theme(VirelAppearance::dark);
    std::unique_ptr<QWidget> page(buildGalleryPage());
    theme.attach(page.get());
    page->resize(page->sizeHint());
    page->show();
    QApplication::processEvents();
    theme.setAppearance(VirelAppearance::light, true);
    // The change must have been started before a point of it can be picked; jumping there keeps
    // the picture independent of timing.
    theme.jumpTo(0.3);
    EXPECT_FALSE(grabToPng(page.get(), QStringLiteral("design_gallery_fade_dark_to_light_30")).isEmpty());
}

}  // namespace
}  // namespace virel::test
