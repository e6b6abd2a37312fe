/*
 * Drives the update dialog over a shown host window against a test peer that serves the manifest
 * and the package. The fixture starts the entry coroutine with a fresh service, waits until a
 * dialog is visible or the entry has ended, and hands back the dialog or null. Tests then click
 * its buttons and wait on its state, since download, cancel and hand-off finish later through the
 * event loop. A shared flag tells when the entry returned. The manifest must be set before the
 * dialog is opened, and a held stream must be released after its cancel.
 */
#include "app/features/update/update_dialog.h"

#include "app/features/update/update_progress_bar.h"
#include "tests/application/update/update_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/screen/host_window.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/theme_controller.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace virel::test {
namespace {

TEST(UpdateDialogText, VersionsBytesSpeedsAndTheProgressLine) {
    // The version is trimmed, and a build number follows in brackets; below, an empty version
    // reads 0.0.0 and build 0 drops the brackets.
    EXPECT_EQ(updateVersionLabel(QStringLiteral(" 1.2.0 "), 12), QStringLiteral("1.2.0 (12)"));
    EXPECT_EQ(updateVersionLabel(QString(), 0), QStringLiteral("0.0.0"));
    EXPECT_EQ(formatUpdateBytes(512), QStringLiteral("512 B"));
    EXPECT_EQ(formatUpdateBytes(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(formatUpdateBytes(3145728), QStringLiteral("3.0 MB"));
    EXPECT_EQ(formatUpdateSpeed(1048576), QStringLiteral("1.0 MB/s"));
    // One byte per second below 1 MB/s the unit is still KB: 1048575 / 1024 = 1023.999, which
    // rounds to 1024. The unit is chosen before the rounding.
    EXPECT_EQ(formatUpdateSpeed(1048575), QStringLiteral("1024 KB/s"));
    // An unknown speed and a speed of zero both give an empty text, so the progress line can leave
    // the part out.
    EXPECT_EQ(formatUpdateSpeed(std::nullopt), QString());
    EXPECT_EQ(formatUpdateSpeed(0), QString());

    struct Case {
        double fraction;
        qint64 received;
        std::optional<qint64> total;
        std::optional<double> speed;
        const char* line;
    };
    // Percentages are cut, not rounded (0.999 gives 99%), and capped (1.2 gives 100%). Without a
    // total both the slash part and the speed are left out, although the first case has a speed of
    // 4096. In the third case 3142582 bytes are 2.997 MB and so read 3.0 MB while the percentage
    // still says 99.
    for (const Case& c : {Case{0, 512, std::nullopt, 4096, "0% · 512 B"},
                          Case{0.0005, 1536, 3145728, 2048, "0% · 1.5 KB / 3.0 MB · 2 KB/s"},
                          Case{0.999, 3142582, 3145728, std::nullopt, "99% · 3.0 MB / 3.0 MB"},
                          Case{1.2, 10, 10, 0, "100% · 10 B / 10 B"}}) {
        UpdateDialogState s;
        s.downloading = true;
        s.fraction = c.fraction;
        s.received = c.received;
        s.total = c.total;
        s.bytesPerSecond = c.speed;
        EXPECT_EQ(updateProgressText(s), QString::fromUtf8(c.line));
    }
    // A state that is not downloading has no progress line at all.
    EXPECT_EQ(updateProgressText(UpdateDialogState{}), QString());
}

// Members are destroyed in reverse order, so the service goes before the update fixture it was
// made from, and the theme outlives the host window.
class UpdateDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.show();
        // 300 KiB is 307200 bytes; the percentages and sizes expected below follow from it.
        data = packageBytes(300 * 1024);
    }

    // Runs the entry over the host; the dialog it opened, if any, once shown.
    UpdateDialog* open(AppUpdateOptions options, bool silent = false) {
        drainEvents();  // the previous dialog's deferred deletion
        service = f.service(std::move(options));
        // Each opening gets its own flag, so an earlier entry that ends late cannot mark this one
        // as finished.
        done = std::make_shared<bool>(false);
        // The lambda captures nothing on purpose: captures live in the lambda object, which is
        // gone once this function returns, while by-value parameters are copied into the coroutine
        // frame and last as long as the dialog is open.
        auto run = [](QWidget* over, std::shared_ptr<AppUpdateService> s, bool quiet,
                      std::shared_ptr<bool> finished) -> QCoro::Task<void> {
            QCoro::Task<void> showing = showUpdateDialog(over, std::move(s), quiet);
            co_await std::move(showing);
            *finished = true;
        };
        run(&host, service, silent, done);
        UpdateDialog* dialog = nullptr;
        // Either outcome ends the wait: a check without an offer finishes the entry and shows no
        // dialog, an offer shows one and leaves the entry suspended.
        waitUntil([&] {
            dialog = host.findChild<UpdateDialog*>();
            return *done || (dialog && dialog->isVisible());
        });
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    UpdateDialog* offer(bool force, const QString& notes = QStringLiteral("Faster sync")) {
        QJsonObject manifest = f.offer(QStringLiteral("p.deb"), data);
        manifest.insert(QStringLiteral("force"), force);
        manifest.insert(QStringLiteral("notes"), notes);
        f.setManifest(manifest);
        AppUpdateOptions options = f.options();
        // Each look at the clock moves it 150 ms on, so a speed shows from the third chunk.
        auto now = std::make_shared<qint64>(0);
        // The counter is shared, so every copy of the options' clock moves the same time on.
        options.clockMs = [now] { return *now += 150; };
        return open(options);
    }
    QString notice() {
        auto* area = host.findChild<design::NoticeArea*>();
        return area ? area->text() : QString();
    }
    void clickOutside() {
        auto* scrim = host.findChild<design::ModalScrim*>();
        ASSERT_NE(scrim, nullptr);
        // A point 6 pixels from the scrim's corner lies well away from the dialog in the 900 by
        // 640 host.
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(6, 6));
        drainEvents();
    }
    static void click(QAbstractButton* button) {
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    void grab(UpdateDialog* dialog, const QString& name) {
        drainEvents();
        EXPECT_FALSE(savePng(composeOver(host, {dialog}), QStringLiteral("update_dialog_") + name).isEmpty());
    }

    design::ThemeController theme{design::VirelAppearance::dark};
    HostWindow host{QSize(900, 640)};
    UpdateFixture f;
    QByteArray data;
    std::shared_ptr<AppUpdateService> service;
    std::shared_ptr<bool> done;
};

TEST_F(UpdateDialogTest, ChecksWithoutAnOfferShowANoticeOnlyWhenAskedFor) {
    // Build 100 under version 1.4.9 is what the program already runs, so this manifest is no
    // offer.
    QJsonObject same = f.offer(QStringLiteral("p.deb"), data, 100);
    same.insert(QStringLiteral("version"), QStringLiteral("1.4.9"));
    f.setManifest(same);
    EXPECT_EQ(open(f.options()), nullptr);
    EXPECT_EQ(notice(), QStringLiteral("已是最新 1.4.9 (100)"));

    f.peer.setManifest("{}", 500);
    EXPECT_EQ(open(f.options()), nullptr);
    EXPECT_EQ(notice(), QStringLiteral("检查失败：VirelException(update_check_failed): http_500"));

    // The silent check at start shows nothing at all: no notice replaces the one before, no dialog.
    auto* area = host.findChild<design::NoticeArea*>();
    area->hide();
    EXPECT_EQ(open(f.options(), true), nullptr);
    EXPECT_TRUE(*done);
    EXPECT_EQ(notice(), QString());
    // The silent check has two quiet outcomes, a failed request above and an up-to-date answer
    // here.
    f.setManifest(same);
    EXPECT_EQ(open(f.options(), true), nullptr);
    EXPECT_EQ(notice(), QString());
}

TEST_F(UpdateDialogTest, AnOfferDownloadsCancelsAndRetries) {
    UpdateDialog* dialog = offer(false, QStringLiteral("<b>x</b>"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleText(), QStringLiteral("发现新版本"));
    EXPECT_EQ(dialog->versionText(), QStringLiteral("1.4.9 (100) → 1.5.0 (101)"));
    EXPECT_EQ(dialog->notesText(), QStringLiteral("<b>x</b>"));  // drawn as it came, not as markup
    EXPECT_TRUE(dialog->laterButton()->isVisible());
    EXPECT_TRUE(dialog->updateButton()->isVisible());
    EXPECT_FALSE(dialog->cancelButton()->isVisible());
    EXPECT_FALSE(dialog->progressBar()->isVisible());
    grab(dialog, QStringLiteral("ready"));

    // A stream that stalls after its first 8 KiB: the dialog shows how far it got, and only "取消" leaves.
    f.peer.putFile(QStringLiteral("p.deb"), data, {QStringLiteral("hold_8192")});
    // The dialog may be deleted when it closes; the guard turns null then, where the plain pointer
    // would dangle.
    QPointer<UpdateDialog> guard(dialog);
    click(dialog->updateButton());
    // 8192 of 307200 bytes is 2.67 percent, which the progress line cuts to 2%.
    ASSERT_TRUE(waitUntil([&] { return dialog->state().received == 8192; }));
    EXPECT_TRUE(dialog->state().downloading);
    EXPECT_TRUE(dialog->progressText().startsWith(QStringLiteral("2% · 8.0 KB / 300.0 KB")))
        << dialog->progressText().toStdString();
    EXPECT_FALSE(dialog->laterButton()->isVisible());
    EXPECT_FALSE(dialog->updateButton()->isVisible());
    EXPECT_TRUE(dialog->progressBar()->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    clickOutside();
    EXPECT_TRUE(guard && dialog->isVisible()) << "a running download closed unseen";
    grab(dialog, QStringLiteral("downloading"));

    click(dialog->cancelButton());
    // Cancelling ends the download through the event loop, so the state is awaited before the peer
    // lets its held stream go.
    ASSERT_TRUE(waitUntil([&] { return !dialog->state().downloading; }));
    f.peer.release();
    EXPECT_EQ(dialog->errorLine(), QStringLiteral("VirelException(cancelled): 已取消"));
    EXPECT_TRUE(dialog->updateButton()->isVisible());
    EXPECT_TRUE(dialog->laterButton()->isVisible());
    EXPECT_FALSE(dialog->cancelButton()->isVisible());
    grab(dialog, QStringLiteral("error"));

    // Again: the rest arrives, the package is handed off and the dialog closes.
    f.peer.putFile(QStringLiteral("p.deb"), data);
    click(dialog->updateButton());
    // The old error is cleared by the click itself, before any new byte has arrived.
    EXPECT_EQ(dialog->errorLine(), QString());
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(!guard || !guard->isVisible());
    ASSERT_EQ(f.handoff->packages.size(), 1u);
    // The retry asks only for the bytes after the 8192 that were kept from the cancelled download.
    EXPECT_EQ(f.peer.requests().last().toObject().value(QStringLiteral("range")).toString(),
              QStringLiteral("bytes=8192-"));
}

TEST_F(UpdateDialogTest, AForcedUpdateCannotBeClosedAndStaysAfterTheHandOff) {
    UpdateDialog* dialog = offer(true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleText(), QStringLiteral("必须更新"));
    EXPECT_FALSE(dialog->laterButton()->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    clickOutside();
    EXPECT_TRUE(dialog->isVisible());
    grab(dialog, QStringLiteral("forced"));

    f.peer.putFile(QStringLiteral("p.deb"), data);
    click(dialog->updateButton());
    ASSERT_TRUE(waitUntil([&] { return f.handoff->packages.size() == 1; }));
    // Gives a wrongly posted close the chance to run before the dialog is checked to be still
    // open.
    drainEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(*done);
    EXPECT_EQ(dialog->state().fraction, 1.0);
    dialog->done(QDialog::Accepted);  // the test's own way out
    ASSERT_TRUE(waitUntil([&] { return *done; }));
}

TEST_F(UpdateDialogTest, ScreensInEachAppearance) {
    const std::pair<design::VirelAppearance, const char*> appearances[] = {{design::VirelAppearance::dark, "dark"},
                                                                           {design::VirelAppearance::soft, "soft"},
                                                                           {design::VirelAppearance::light, "light"}};
    for (const auto& [appearance, name] : appearances) {
        // Made before the dialog is opened, so the dialog is built and grabbed under this pass's
        // appearance.
        design::ThemeController themed(appearance);
        const QString suffix = QLatin1Char('_') + QLatin1String(name);
        UpdateDialog* dialog = offer(false, QStringLiteral("修复同步冲突；终端粘贴更快。\n<b>x</b> stays literal."));
        ASSERT_NE(dialog, nullptr);
        grab(dialog, QStringLiteral("ready") + suffix);
        f.peer.putFile(QStringLiteral("p.deb"), data, {QStringLiteral("hold_180000")});
        // Removes what an earlier pass left at the package path, so that each download starts from
        // its first byte and stops at the hold.
        QFile::remove(service->packagePath(dialog->info()));
        click(dialog->updateButton());
        ASSERT_TRUE(waitUntil([&] { return dialog->state().received == 180000; }));
        grab(dialog, QStringLiteral("downloading") + suffix);
        click(dialog->cancelButton());
        ASSERT_TRUE(waitUntil([&] { return !dialog->state().downloading; }));
        f.peer.release();
        grab(dialog, QStringLiteral("error") + suffix);
        click(dialog->laterButton());
        ASSERT_TRUE(waitUntil([&] { return *done; }));

        UpdateDialog* forced = offer(true);
        ASSERT_NE(forced, nullptr);
        grab(forced, QStringLiteral("forced") + suffix);
        // A forced dialog has no visible button for leaving, so the test closes it by code and
        // lets the entry end before the next pass.
        forced->done(QDialog::Accepted);
        ASSERT_TRUE(waitUntil([&] { return *done; }));
    }
}

}  // namespace
}  // namespace virel::test
