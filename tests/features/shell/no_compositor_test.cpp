// On an X session without a compositor (a plain X server, most VNC and remote desktops, Xvfb) a translucent
// window shows black wherever it is transparent. The dialogs must look there as they do with one: the window
// beneath dimmed by the scrim, the card on top. The probe shows them on an Xvfb of the test's own and grabs
// the root window, which holds what the X server shows, not what a widget would paint.

#include "tests/features/shell/no_compositor_colours.h"
#include "tests/support/coro.h"
#include "tests/support/screen/screen_grab.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

class NoCompositorTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished(10000);
        }
    }

    // Starts Xvfb on a free display (it writes the number once it accepts clients) and returns ":N".
    QString startXvfb() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        EXPECT_FALSE(program.isEmpty()) << "Xvfb is missing (scripts/install-deps installs it)";
        if (program.isEmpty()) return {};
        xvfb.start(program,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        EXPECT_TRUE(waitUntil([&] {
            number += xvfb.readAllStandardOutput();
            return number.contains('\n') || xvfb.state() == QProcess::NotRunning;
        }));
        return QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }

    QProcess xvfb;
};

TEST_F(NoCompositorTest, TheWindowBehindADialogShowsDimmedNotBlack) {
    const QString display = startXvfb();
    ASSERT_TRUE(display.size() > 1) << "Xvfb did not start";
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(VIREL_NO_COMPOSITOR_PROBE), {out.path()});
    ASSERT_TRUE(probe.waitForFinished(120000)) << "the probe did not end";
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardOutput().toStdString();

    struct Sample {
        const char* scene;
        QPoint point;
        const char* where;
    };
    // Points of the window away from every card: beside the card, and (for the question over the assistant)
    // inside the assistant's inset, which is no part of its window.
    const Sample samples[] = {
        {"question", QPoint(10, 10), "the window's corner"}, {"question", QPoint(400, 40), "above the card"},
        {"shell", QPoint(10, 10), "the window's corner"},    {"shell", QPoint(790, 590), "the window's far corner"},
        {"danger", QPoint(10, 10), "the window's corner"},   {"danger", QPoint(60, 300), "the assistant's inset"},
        {"notice", QPoint(10, 10), "the window's corner"},
    };
    for (const char* scene : {"question", "shell", "danger", "nested", "notice"}) {
        const QImage root(out.filePath(QString::fromLatin1(scene) + QStringLiteral(".png")));
        ASSERT_FALSE(root.isNull()) << scene;
        savePng(root, QStringLiteral("no_compositor_") + QString::fromLatin1(scene));
        for (const Sample& s : samples) {
            if (QString::fromLatin1(s.scene) != QString::fromLatin1(scene)) continue;
            SCOPED_TRACE(std::string(scene) + ": " + s.where);
            const QColor seen = root.pixelColor(s.point);
            EXPECT_TRUE(nearColour(seen, dimmedByScrim(kProbeWindowColor)))
                << "seen " << seen.name().toStdString() << ", the dimmed window is "
                << dimmedByScrim(kProbeWindowColor).name().toStdString();
        }
    }

    // The cards themselves: the shell's over its scrim, and of two pages the second over the first, which is
    // dimmed by the second's scrim as the window is.
    const QImage shell(out.filePath(QStringLiteral("shell.png")));
    const QColor card = shell.pixelColor(400, 300);
    EXPECT_FALSE(nearColour(card, dimmedByScrim(kProbeWindowColor)) || nearColour(card, Qt::black))
        << "seen " << card.name().toStdString();
    const QImage nested(out.filePath(QStringLiteral("nested.png")));
    ASSERT_FALSE(nested.isNull());
    // The window lies beneath both pages: dimmed by each one's scrim.
    EXPECT_TRUE(nearColour(nested.pixelColor(10, 10), dimmedByScrim(dimmedByScrim(kProbeWindowColor))))
        << nested.pixelColor(10, 10).name().toStdString();
    EXPECT_TRUE(nearColour(nested.pixelColor(400, 300), kProbeSecondPageColor))
        << nested.pixelColor(400, 300).name().toStdString();
    EXPECT_TRUE(nearColour(nested.pixelColor(400, 100), dimmedByScrim(kProbeFirstPageColor)))
        << nested.pixelColor(400, 100).name().toStdString();
    // The second card (300 x 100, centred) is chamfered: its cut top-left corner shows the first page, not black.
    EXPECT_TRUE(nearColour(nested.pixelColor(251, 251), dimmedByScrim(kProbeFirstPageColor)))
        << nested.pixelColor(251, 251).name().toStdString();
    EXPECT_TRUE(nearColour(nested.pixelColor(262, 262), kProbeSecondPageColor)) << "inside the cut";
}

}  // namespace
}  // namespace virel::test
