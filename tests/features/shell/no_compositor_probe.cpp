// Shows dialogs over a plain window on the X display it is given (an Xvfb without a compositor) and saves a
// grab of the root window behind each to <out>/<scene>.png: what a user of a plain X session sees. Run by
// no_compositor_test.cpp; its exit code is 0 once every grab is saved.

#include "app/features/shell/shell_dialog.h"
#include "app/features/ssh/ops_assistant/ops_danger_confirm.h"
#include "tests/features/shell/no_compositor_colours.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/controls/question_dialog.h"
#include "virel_design/src/controls/virel_dialog_shell.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using virel::test::dimmedByScrim;
using virel::test::kProbeFirstPageColor;
using virel::test::kProbeSecondPageColor;
using virel::test::kProbeWindowColor;
using virel::test::nearColour;

bool saveRoot(const QString& path, const std::function<bool(const QImage&)>& painted) {
    QImage root;
    // The dialogs reach the screen some event-loop turns after they are exposed: grab until they show (the
    // bound is only a safety net).
    const bool shown = QTest::qWaitFor(
        [&] {
            root = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return painted(root);
        },
        20000);
    return shown && root.save(path);
}

bool notBackground(const QImage& root, QPoint p) { return root.pixelColor(p) != kProbeWindowColor; }

QWidget* flat(const QColor& colour) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, colour);
    page->setPalette(palette);
    return page;
}

// The window's scrims are repainted some turns after the dialog shows and go some turns after it closes: each
// grab waits for the corner as well as the card, and each scene for the scrims of the last to be gone.
bool scrimsGone(QWidget& window) {
    if (!QTest::qWaitFor([&] { return window.findChildren<virel::design::ModalScrim*>().isEmpty(); }, 20000)) {
        return false;
    }
    // And the screen shows the plain window again, so that the next scene's grab cannot meet this one's card.
    return QTest::qWaitFor(
        [&] {
            const QImage root = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return root.pixelColor(400, 300) == kProbeWindowColor && root.pixelColor(10, 10) == kProbeWindowColor;
        },
        20000);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);

    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kProbeWindowColor);
    window.setPalette(palette);
    window.setGeometry(0, 0, 800, 600);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 3;
    const QPoint centre(400, 300);
    const QPoint corner(10, 10);

    // A question shown with showModal: the kit's dialog frame over the scrim.
    {
        auto* question =
            new virel::design::QuestionDialog(QStringLiteral("删除资产？"), QStringLiteral("确认删除"), &window);
        virel::design::showModal(question, virel::design::OutsideTap::ignore);
        if (!saveRoot(out + QStringLiteral("/question.png"),
                      [&](const QImage& r) { return notBackground(r, corner) && notBackground(r, centre); }))
            return 4;
        question->reject();
        if (!scrimsGone(window)) return 8;
    }
    // A dialog of the shell: its card over the whole window's scrim.
    {
        auto* offer = new virel::CloudOfferDialog(&window);
        offer->open();
        // The scrim can reach the screen before the card's window: wait for the card as well.
        if (!saveRoot(out + QStringLiteral("/shell.png"), [&](const QImage& r) {
                return notBackground(r, corner) &&
                       !nearColour(r.pixelColor(centre), dimmedByScrim(kProbeWindowColor)) &&
                       !nearColour(r.pixelColor(centre), Qt::black);
            }))
            return 5;
        offer->reject();
        delete offer;
        if (!scrimsGone(window)) return 9;
    }
    // A notice over the shell's dialog, below its card (the update check's answer over the settings dialog).
    {
        auto* settings = new virel::ShellDialog(
            nullptr, [](QSize) { return QSize(480, 500); }, &window);
        settings->open();
        if (!QTest::qWaitForWindowExposed(settings)) return 13;
        virel::design::showNotice(settings, QStringLiteral("已是最新 0.1.0 (5)"));
        if (!saveRoot(out + QStringLiteral("/notice.png"), [&](const QImage& r) {
                const QColor bar = r.pixelColor(400, 572);
                return notBackground(r, corner) && !nearColour(bar, dimmedByScrim(kProbeWindowColor)) &&
                       !nearColour(bar, Qt::black);
            }))
            return 14;
        settings->reject();
        delete settings;
        if (!scrimsGone(window)) return 15;
    }
    // A page opened from a page, as the settings dialog opens its lists: the dialog of the dialog on top (a plain
    // X server stacks by mapping order only where nothing raises the one beneath), the first one dimmed.
    {
        auto* first = new virel::ShellDialog(
            flat(kProbeFirstPageColor), [](QSize) { return QSize(480, 500); }, &window,
            virel::ShellDialog::CardFrame::page);
        first->open();
        if (!QTest::qWaitForWindowExposed(first)) return 10;
        // The second page draws the kit's chamfered outline: its cut corners show the first page.
        QWidget* chamfered = flat(kProbeSecondPageColor);
        virel::design::HudPanel::markChamfered(chamfered);
        auto* second = new virel::ShellDialog(
            chamfered, [](QSize) { return QSize(300, 100); }, first, virel::ShellDialog::CardFrame::page);
        second->open();
        if (!saveRoot(out + QStringLiteral("/nested.png"), [&](const QImage& r) {
                return r.pixelColor(centre) == kProbeSecondPageColor && notBackground(r, corner) &&
                       r.pixelColor(QPoint(400, 100)) != kProbeFirstPageColor;
            }))
            return 11;
        second->reject();
        first->reject();
        delete second;
        delete first;
        if (!scrimsGone(window)) return 12;
    }
    // The question of a danger command over a dialog opened without a scrim (the operations assistant).
    {
        auto* assistant =
            new virel::design::VirelDialogShell(QStringLiteral("运维助手"), new QLabel, nullptr, nullptr, 640, &window);
        assistant->open();
        if (!QTest::qWaitForWindowExposed(assistant)) return 6;
        auto* confirm = new virel::OpsDangerConfirm(QStringLiteral("rm -rf /tmp/x"), assistant);
        confirm->open();
        if (!saveRoot(out + QStringLiteral("/danger.png"),
                      [&](const QImage& r) { return notBackground(r, corner) && notBackground(r, centre); }))
            return 7;
        confirm->reject();
        assistant->reject();
    }
    std::fputs("saved\n", stdout);
    return 0;
}
