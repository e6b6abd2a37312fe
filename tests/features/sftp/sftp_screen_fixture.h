/*
 * Runs the SFTP screen against a live server session while the test controls its surroundings.
 * SetUp connects, opens the channel and wraps both in a session record that is already marked
 * ready; the view itself is built only by openScreen, so a test can first fill the folder or
 * change the handle or session. From then on the helpers find rows by name, click where the list
 * draws them and wait on the view's own state. The view and the test share the handle, so moves
 * and transfers can be checked from either side. TearDown undoes all this in an order that lets
 * running transfers finish.
 */
#pragma once

#include "app/application/sessions/live_session.h"
#include "app/application/sessions/sftp_session_handle.h"
#include "app/application/sessions/sftp_transfer_queue.h"
#include "app/core/async/promise_job.h"
#include "app/core/di/provider_container.h"
#include "app/data/adapters/ssh/ssh_adapter_provider.h"
#include "app/features/files/file_picker.h"
#include "app/features/sftp/queue_bar.h"
#include "app/features/sftp/sftp_entry_list.h"
#include "app/features/sftp/sftp_entry_model.h"
#include "app/features/sftp/sftp_session_view.h"
#include "app/features/sftp/sftp_toolbar.h"
#include "tests/application/sessions/recording_local_files.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/features/files/fake_file_picker.h"
#include "tests/features/ssh/ssh_screen_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

namespace virel::test {

// The SFTP screen over a real session of the test sshd, with a fake picker, a recording and gated local file
// layer, and a folder of the server filled as a test asks.
class SftpScreenTest : public SshAdapterTest {
  protected:
    void SetUp() override {
        SshAdapterTest::SetUp();
        ASSERT_TRUE(local.isValid());
        shared = std::make_shared<SshSftpAdapter>(repository);
        container.set(sshAdapterProvider, detail::readyFuture(shared));
        container.set(filePickerProvider, std::static_pointer_cast<FilePicker>(picker));
        folder = std::make_unique<RemoteFolder>(env, QStringLiteral("screen"));
        SshConnectionResult r = connectKeyUser();
        handle = std::make_shared<SftpSessionHandle>(r.client, await(SftpChannel::open(r.client)), files);
        // The screen opens in this folder; a test that wants another start, such as "/", sets cwd
        // before openScreen.
        handle->cwd = folder->path();
        auto live = std::make_shared<LiveSession>();
        live->id = QStringLiteral("7b0e2c4a-1f3d-4a6b-8c9e-0d1f2a3b4c5d");
        live->kind = SessionKind::sftp;
        live->status = LiveSessionStatus::ready;
        live->handle = handle;
        // Filled through the mutable pointer first, since session points to const. A test needing
        // a different handle copies the record and replaces session before openScreen.
        session = live;
    }
    // Also runs when an assertion stopped SetUp halfway, so handle and view may still be null
    // here.
    void TearDown() override {
        // Must come before the wait for running() to reach 0: a transfer held at a closed gate
        // would keep that wait from succeeding.
        files->openAll();
        // Dialogs still open answer no, so that no wait of the screen outlives the test.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        }
        // The view goes while the handle and session it was built on still exist.
        view.reset();
        if (handle) handle->dispose();
        EXPECT_TRUE(waitUntil([&] { return !handle || handle->transfers()->running() == 0; }));
        drainEvents();
        handle.reset();
        session.reset();
        folder.reset();
        SshAdapterTest::TearDown();
    }

    // A file of the given size on the server; sparse, so that a large one costs no disk.
    void sparseFile(const QString& name, qint64 size) {
        folder->makeFile(name, QByteArray());
        // Only sets the length and writes no data. A failed assertion here leaves just this
        // helper, and the test carries on.
        ASSERT_EQ(::truncate(QFile::encodeName(folder->path() + QLatin1Char('/') + name).constData(), size), 0);
    }
    // A file whose name is the raw bytes, UTF-8 or not.
    void rawNamedFile(const QByteArray& name) {
        // The bytes are appended to the encoded path without passing through QString, which could
        // not carry a lone byte such as E9 unchanged.
        const int fd = ::open((QFile::encodeName(folder->path()) + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    QString remote(const QString& name) const { return folder->path() + QLatin1Char('/') + name; }
    QString localFile(const QString& name) const { return QDir(local.path()).filePath(name); }
    QStringList temporaries() const {
        // Without QDir::Hidden the names, which start with a dot, would be left out.
        return QDir(local.path()).entryList({QStringLiteral(".virel-*")}, QDir::Files | QDir::Hidden | QDir::System);
    }

    void openScreen(QSize size = {1000, 640}) {
        SftpSessionView::Options options;
        // Delayed calls follow the test's timeline: the filter, for instance, applies once the
        // test has advanced it by 120 ms.
        options.delayedCall = timeline.delayedCall();
        view = std::make_unique<SftpSessionView>(container, session, nullptr, options);
        view->resize(size);
        view->show();
        ASSERT_TRUE(waitLoaded());
    }
    bool waitLoaded() {
        // True also after a listing that failed, so a test that cares checks view->error() as
        // well.
        return waitUntil([&] { return view && !view->isLoading(); });
    }
    // Gives -1 for an absent name. The row holds only until the list changes, so look it up again
    // after a move, sort or filter.
    int rowOf(const QString& name) const {
        const SftpEntryModel* model = view->list()->entryModel();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->entry(i).name == name) return i;
        }
        return -1;
    }
    // A click where the list draws the row's part; the row is scrolled into view first.
    void clickRow(const QString& name, const std::function<QRect(int)>& part = {}) {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        view->list()->scrollTo(view->list()->entryModel()->index(row));
        drainEvents();
        // Without a part, the click keeps away from both ends of the row: a row 1000 px wide
        // starting at 0 leaves 40 to 879, so it lands at x = 459. A row of 160 px or less leaves
        // nothing and fails the next check.
        const QRect rect = part ? part(row) : view->list()->rowRect(row).adjusted(40, 0, -120, 0);
        ASSERT_FALSE(rect.isEmpty()) << name.toStdString();
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    void clickDownload(const QString& name) {
        clickRow(name, [this](int row) { return view->list()->downloadButtonRect(row); });
    }
    void clickDelete(const QString& name) {
        clickRow(name, [this](int row) { return view->list()->deleteButtonRect(row); });
    }
    // The dialog of the screen's window while one is shown.
    template <typename D = QDialog>
    D* shownDialog() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) return d;
        }
        // Reached when no top-level widget matches, and needs an open view.
        for (D* d : view->window()->findChildren<D*>()) {
            if (d->isVisible()) return d;
        }
        return nullptr;
    }
    template <typename D = QDialog>
    D* waitDialog() {
        D* found = nullptr;
        // A timeout is recorded without stopping the test and null is returned, so callers check
        // the pointer before using it.
        EXPECT_TRUE(waitUntil([&] { return (found = shownDialog<D>()) != nullptr; }));
        return found;
    }
    // The dialog's button whose text is label.
    static QAbstractButton* button(QDialog* dialog, const QString& label) {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
            if (b->text().compare(label, Qt::CaseInsensitive) == 0) return b;
        }
        return nullptr;
    }
    static void press(QDialog* dialog, const QString& label) {
        QAbstractButton* b = button(dialog, label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    std::shared_ptr<SftpTransferQueue> queue() const { return handle->transfers(); }
    QStringList chipTexts() const {
        QStringList texts;
        for (QueueChip* c : view->queueBar()->chips()) texts.append(c->text());
        return texts;
    }
    QString grab(const QString& name) {
        // Pending layout and paint events run first, so that the picture shows the current state.
        drainEvents();
        return grabToPng(view.get(), name);
    }

    TempAppSupport support;
    ProviderContainer container;
    design::ThemeController theme{design::VirelAppearance::dark};
    // Its delayed calls have the same type as the file screen's.
    ScreenTimeline timeline;
    QTemporaryDir local;
    // Created with the fixture and shared with the container, so answers queued here reach the
    // screen and its requests can be read back.
    std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();
    std::shared_ptr<RecordingLocalFiles> files = std::make_shared<RecordingLocalFiles>();
    std::shared_ptr<SshSftpAdapter> shared;
    std::unique_ptr<RemoteFolder> folder;
    std::shared_ptr<SftpSessionHandle> handle;
    std::shared_ptr<const LiveSession> session;
    std::unique_ptr<SftpSessionView> view;
};

}  // namespace virel::test
