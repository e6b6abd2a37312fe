// The SFTP screen's transfers over the test sshd, by real events: downloads and uploads through the session's
// queue, its chips, cancelling, the limits and their texts, and the queue outliving the screen. Transfers that
// must last wait at a gate of the test inside one of their chunks.

#include "app/core/paths/sftp_path.h"
#include "app/features/sftp/sftp_header_row.h"
#include "tests/features/sftp/sftp_screen_fixture.h"
#include "virel_design/src/controls/virel_button.h"

#include <QApplication>
#include <QFileInfo>
#include <QRandomGenerator>

namespace virel::test {
namespace {

using design::VirelAppearance;

// The same seed gives the same bytes on every run. The array may start uninitialized because the
// loop writes each byte.
QByteArray noise(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(gen.generate() & 0xff);
    return bytes;
}

// More than one chunk of a download: a cancel has a next chunk to end at.
constexpr qsizetype kTwoChunks = 6 * 1024 * 1024;

// Adds task and chip lookups by file name to the screen fixture. Tests queue the picker's answer,
// click, and hold transfers at gates through files, so that a status which would pass quickly can
// be checked at leisure.
class SftpQueueViewSshdTest : public SftpScreenTest {
  protected:
    // Returns the first task with the name, or null. A second task for the same name would not be
    // found, so the tests give files they follow distinct names.
    std::shared_ptr<SftpTransferTask> taskNamed(const QString& name) const {
        for (const auto& t : queue()->tasks()) {
            if (t->name == name) return t;
        }
        return nullptr;
    }
    // Done, failed and cancelled all count as finished. A name without a task does not, so a wait
    // also covers the time before the task is queued.
    bool finished(const QString& name) const {
        const auto t = taskNamed(name);
        return t && t->status != SftpTransferStatus::queued && t->status != SftpTransferStatus::running;
    }
    bool waitFinished(const QString& name) {
        return waitUntil([&] { return finished(name); });
    }
    // Clicks "下载" on the row and waits until the task is queued (or refused), so that tasks queue in the
    // order of the clicks.
    void download(const QString& name) {
        // The folder is queued before the click, because the click is what asks the picker for it.
        picker->queueFolder(local.path());
        const qsizetype before = queue()->tasks().size();
        // A refusal is noticed by the error changing. If the same text is already shown, nothing
        // changes, so tests clear the error before a refusal they expect.
        const std::optional<QString> error = view->error();
        clickDownload(name);
        EXPECT_TRUE(waitUntil([&] {
            return queue()->tasks().size() > before || view->error() != error || shownDialog() != nullptr;
        })) << name.toStdString();
    }
    // Null when there is no task of that name; the chip is found by the task's id, not by its
    // text.
    QueueChip* chipOf(const QString& name) const {
        const auto t = taskNamed(name);
        return t ? view->queueBar()->chip(t->id) : nullptr;
    }
    // The size is only stated, not read from disk, so a test can offer 512 MiB without writing
    // such a file.
    PickedFile picked(const QString& name, qint64 size) const { return PickedFile{name, size, localFile(name)}; }
    void uploadPicked(const QList<PickedFile>& files) {
        picker->queueFiles(files);
        QTest::mouseClick(view->toolbar()->uploadButton(), Qt::LeftButton);
    }
};

// Three downloads against two slots. All are held at gates, so the first can be cancelled while
// the second still runs and the third still waits.
TEST_F(SftpQueueViewSshdTest, DownloadsRunTwoAtATimeAndACancelledOneLeavesNoFile) {
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        folder->makeFile(QString::fromLatin1(name), noise(kTwoChunks, 1));
    openScreen();
    EXPECT_FALSE(view->queueBar()->isVisible()) << "no transfers, no bar";
    // Has to come before the downloads, as it applies to transfers started from here on.
    files->holdNew(true);
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) download(QString::fromLatin1(name));
    // Two at their gates with three tasks in the queue means that the third has not started.
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 2 && queue()->tasks().size() == 3; }));
    EXPECT_TRUE(view->queueBar()->isVisible());
    EXPECT_EQ(view->queueBar()->height(), QueueBar::kHeight);
    EXPECT_EQ(chipTexts(), (QStringList{"↓ a.bin 0% running", "↓ b.bin 0% running", "↓ c.bin 0% queued"}));
    EXPECT_TRUE(chipOf(QStringLiteral("a.bin"))->cancelButton()->isVisible());
    EXPECT_FALSE(chipOf(QStringLiteral("c.bin"))->cancelButton()->isVisible()) << "only running tasks cancel";
    EXPECT_TRUE(view->toolbar()->cancelAllButton()->isVisible());

    // Cancelling the first: it ends at its next chunk, its file goes, and the third starts in its place.
    QTest::mouseClick(chipOf(QStringLiteral("a.bin"))->cancelButton(), Qt::LeftButton);
    // The cancel is only a request until the task gets to its next chunk, and it cannot get there
    // while its gate is shut. Gate 0 belongs to a.bin, the first to start.
    files->gate(0)->open();
    ASSERT_TRUE(waitFinished(QStringLiteral("a.bin")));
    // The percentage is left open, since it depends on how much had arrived when the task stopped.
    EXPECT_TRUE(chipOf(QStringLiteral("a.bin"))->text().endsWith(QStringLiteral("% cancelled")));
    EXPECT_EQ(view->error(), QStringLiteral("下载失败：a.bin"));
    EXPECT_FALSE(QFileInfo::exists(localFile(QStringLiteral("a.bin"))));
    // b.bin is still held at its gate here, so the slot c.bin gets can only be the one the
    // cancelled download gave up.
    ASSERT_TRUE(waitUntil([&] { return taskNamed(QStringLiteral("c.bin"))->status == SftpTransferStatus::running; }));
    files->openAll();
    ASSERT_TRUE(waitFinished(QStringLiteral("b.bin")));
    ASSERT_TRUE(waitFinished(QStringLiteral("c.bin")));
    EXPECT_EQ(chipTexts().mid(1), (QStringList{"↓ b.bin 100% done", "↓ c.bin 100% done"}));
    EXPECT_EQ(sha256OfFile(localFile(QStringLiteral("c.bin"))), sha256OfFile(remote(QStringLiteral("c.bin"))));
    EXPECT_TRUE(temporaries().isEmpty());
    // Every recorded step on the local files must have run off the UI thread, where slow disk work
    // would freeze the screen.
    for (const RecordingLocalFiles::Call& call : files->calls()) {
        EXPECT_FALSE(call.onUiThread) << call.step.toStdString() << " ran on the UI thread";
    }
}

TEST_F(SftpQueueViewSshdTest, CancelAllAndTheLimitOfTwelveTasks) {
    // Names run from f00.txt to f11.txt, with the number padded to two digits.
    for (int i = 0; i < 12; ++i) folder->makeFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
    for (const char* name : {"r1.bin", "r2.bin", "q1.bin", "q2.bin"}) {
        folder->makeFile(QString::fromLatin1(name), noise(kTwoChunks, 2));
    }
    openScreen();
    files->holdNew(true);
    for (const char* name : {"r1.bin", "r2.bin", "q1.bin", "q2.bin"}) download(QString::fromLatin1(name));
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 2 && queue()->tasks().size() == 4; }));
    QTest::mouseClick(view->toolbar()->cancelAllButton(), Qt::LeftButton);
    // Checked straight after the click, without waiting: queued tasks end at once, while running
    // ones stay running until their gates open.
    EXPECT_EQ(taskNamed(QStringLiteral("q1.bin"))->status, SftpTransferStatus::cancelled) << "queued ones at once";
    EXPECT_EQ(taskNamed(QStringLiteral("q2.bin"))->status, SftpTransferStatus::cancelled);
    EXPECT_EQ(taskNamed(QStringLiteral("r1.bin"))->status, SftpTransferStatus::running);
    files->openAll();
    ASSERT_TRUE(waitUntil([&] { return finished(QStringLiteral("r1.bin")) && finished(QStringLiteral("r2.bin")); }));
    EXPECT_EQ(taskNamed(QStringLiteral("r2.bin"))->status, SftpTransferStatus::cancelled);
    // Two local files were opened, for r1.bin and r2.bin, so the cancelled queued tasks never got
    // as far as the disk.
    EXPECT_EQ(files->opened(), 2U) << "the queued ones never started";

    // Finished tasks keep their chips and count: after 12, the 13th is refused while this screen lives.
    for (int i = 0; i < 8; ++i) {
        // Eight more, f00 to f07, bring the four cancelled tasks to twelve. Each is waited for, so
        // none is running when the limit is tested.
        const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        download(name);
        ASSERT_TRUE(waitFinished(name)) << name.toStdString();
    }
    EXPECT_EQ(queue()->tasks().size(), 12);
    EXPECT_EQ(queue()->running(), 0);
    // The earlier cancels may have left an error; clearing it makes sure the one awaited below
    // comes from the thirteenth task.
    view->setError(std::nullopt);
    download(QStringLiteral("f08.txt"));
    ASSERT_TRUE(waitUntil([&] { return view->error().has_value(); }));
    EXPECT_EQ(view->error(), QStringLiteral("队列已满"));
    // A new screen for the session starts without the finished tasks this one showed.
    view.reset();
    // Destroying the screen takes its finished tasks out of the queue, which makes room for the
    // file that was just refused.
    EXPECT_TRUE(queue()->tasks().isEmpty());
    openScreen();
    EXPECT_FALSE(view->queueBar()->isVisible());
    download(QStringLiteral("f08.txt"));
    EXPECT_TRUE(waitFinished(QStringLiteral("f08.txt")));
}

TEST_F(SftpQueueViewSshdTest, UploadsTakeTheFirstFiftyWithinTheirSizeLimitsAndReloadTheList) {
    openScreen();
    // 60 picked: 50 are asked about.
    QList<PickedFile> sixty;
    // One byte each, so the size limits play no part and only the number of files counts.
    for (int i = 0; i < 60; ++i) sixty.append(picked(QStringLiteral("p%1").arg(i), 1));
    uploadPicked(sixty);
    QDialog* dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(button(dialog, QStringLiteral("上传")), nullptr);
    bool titled = false;
    // The question is looked for among all labels of the dialog and has to name both the 50 files
    // kept and the target folder.
    for (auto* label : dialog->findChildren<design::VirelLabel*>()) {
        titled = titled || label->text() == QStringLiteral("上传 50 项到 ") + folder->path() + QStringLiteral("？");
    }
    EXPECT_TRUE(titled);
    // Declined so that nothing is queued; the count of one task at the end of this test relies on
    // it.
    press(dialog, QStringLiteral("取消"));
    ASSERT_TRUE(waitUntil([&] { return shownDialog() == nullptr; }));

    // Exactly 512 MiB is taken; a byte more refuses the whole batch, and so does a batch over 1 GiB.
    uploadPicked({picked(QStringLiteral("max.bin"), 536870912)});
    // 536870912 is 512 × 1024 × 1024, the largest size taken. The question appearing is the proof,
    // so it is declined again.
    dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("取消"));
    ASSERT_TRUE(waitUntil([&] { return shownDialog() == nullptr; }));
    // One byte over for a single file, then three files of 400 MiB: each is under 512 MiB, but
    // together they make 1200 MiB, more than 1024.
    for (const QList<PickedFile>& refused :
         {QList<PickedFile>{picked(QStringLiteral("over.bin"), 536870913)},
          QList<PickedFile>{picked(QStringLiteral("x1"), 400 << 20), picked(QStringLiteral("x2"), 400 << 20),
                            picked(QStringLiteral("x3"), 400 << 20)}}) {
        // Both batches give the same text, so without clearing it the second wait would end on the
        // first one's error.
        view->setError(std::nullopt);
        uploadPicked(refused);
        ASSERT_TRUE(waitUntil([&] { return view->error().has_value(); }));
        EXPECT_EQ(view->error(), QStringLiteral("超出大小限额"));
        // A question could still be on its way; after the pending events have run there must be
        // none.
        drainEvents();
        EXPECT_EQ(shownDialog(), nullptr);
    }

    // A file picked with size 0 shows 50 % while it runs; the list reloads once it is in the shown folder.
    const QByteArray data = noise(kTwoChunks, 3);
    writeFileBytes(localFile(QStringLiteral("zero.bin")), data);
    // The first chunk and the read ahead of the second pass; the read of the third waits.
    files->holdNew(true, 2);
    uploadPicked({picked(QStringLiteral("zero.bin"), 0)});
    dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("上传"));
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 1 && chipOf(QStringLiteral("zero.bin")); }));
    // Waited for separately, as the chip's text may follow shortly after the transfer has reached
    // its gate.
    ASSERT_TRUE(waitUntil(
        [&] { return chipOf(QStringLiteral("zero.bin"))->text() == QStringLiteral("↑ zero.bin 50% running"); }));
    files->openAll();
    ASSERT_TRUE(waitFinished(QStringLiteral("zero.bin")));
    EXPECT_EQ(chipOf(QStringLiteral("zero.bin"))->text(), QStringLiteral("↑ zero.bin 100% done"));
    EXPECT_EQ(sha256OfFile(remote(QStringLiteral("zero.bin"))), sha256Hex(data));
    // Waits for the reload to end and for the new entry to be in it. Either alone could hold too
    // early, since the list is also not loading before the reload starts.
    ASSERT_TRUE(waitUntil([&] {
        return !view->isLoading() &&
               std::any_of(view->entries().begin(), view->entries().end(),
                           [](const SftpEntry& e) { return e.name == QStringLiteral("zero.bin"); });
    }));

    // An existing remote file is replaced only after "覆盖？".
    uploadPicked({picked(QStringLiteral("zero.bin"), data.size())});
    dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("上传"));
    // Looks for the overwrite button and not just for a dialog, because the upload question may
    // still be the one shown.
    ASSERT_TRUE(waitUntil([&] {
        QDialog* d = shownDialog();
        return d && button(d, QStringLiteral("覆盖"));
    }));
    press(shownDialog(), QStringLiteral("取消"));
    drainEvents();
    // The one task is the finished first upload.
    EXPECT_EQ(queue()->tasks().size(), 1) << "the overwrite was declined";
}

TEST_F(SftpQueueViewSshdTest, ABatchDownloadTakesTheSelectedFilesAndSkipsFolders) {
    // Each file holds its own name, so the downloaded bytes show which file they came from.
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) folder->makeFile(QString::fromLatin1(name), name);
    folder->makeDir(QStringLiteral("dir1"));
    folder->makeDir(QStringLiteral("dir2"));
    writeFileBytes(localFile(QStringLiteral("two.txt")), "old");
    openScreen();
    QTest::mouseClick(view->toolbar()->multiSelectButton(), Qt::LeftButton);
    ASSERT_TRUE(view->multiSelect());
    for (const char* name : {"dir1", "dir2"}) clickRow(QString::fromLatin1(name));
    EXPECT_TRUE(view->toolbar()->downloadSelectedButton()->isVisible());
    // With only folders selected there is nothing to download: an error appears, and no folder has
    // been queued with the picker at this point.
    QTest::mouseClick(view->toolbar()->downloadSelectedButton(), Qt::LeftButton);
    EXPECT_EQ(view->error(), QStringLiteral("请选择文件"));
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) clickRow(QString::fromLatin1(name));
    // The clicks add to the selection, which the refused download left as it was: two folders and
    // three files.
    EXPECT_EQ(view->selected().size(), 5);
    // One answer from the picker serves the whole batch.
    picker->queueFolder(local.path());
    QTest::mouseClick(view->toolbar()->downloadSelectedButton(), Qt::LeftButton);
    // Three tasks for five selected entries, so the folders were left out.
    ASSERT_TRUE(waitUntil([&] { return queue()->tasks().size() == 3 && queue()->running() == 0; }));
    EXPECT_FALSE(view->multiSelect());
    EXPECT_TRUE(view->selected().isEmpty());
    EXPECT_EQ(readFileBytes(localFile(QStringLiteral("two.txt"))), "two.txt") << "replaced without asking";
    EXPECT_EQ(readFileBytes(localFile(QStringLiteral("three.txt"))), "three.txt");
}

TEST_F(SftpQueueViewSshdTest, OneFileIsQueuedOnceAndACancelledOverwriteKeepsTheOldBytes) {
    folder->makeFile(QStringLiteral("big.bin"), noise(kTwoChunks, 4));
    folder->makeFile(QStringLiteral("other.txt"), "other");
    // The target exists already, so the first download asks before it overwrites.
    writeFileBytes(localFile(QStringLiteral("big.bin")), "the user's own bytes");
    openScreen();
    files->holdNew(true);
    download(QStringLiteral("big.bin"));
    QDialog* dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("覆盖"));
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 1; }));

    // Again the same file: refused before any question, and in a batch it is left out.
    download(QStringLiteral("big.bin"));
    ASSERT_TRUE(waitUntil([&] { return view->error().has_value(); }));
    EXPECT_EQ(view->error(), QStringLiteral("同一文件已在队列中"));
    // The refusal comes before the overwrite question, though the local file is still there.
    EXPECT_EQ(shownDialog(), nullptr);
    view->setMultiSelect(true);
    clickRow(QStringLiteral("big.bin"));
    clickRow(QStringLiteral("other.txt"));
    view->setError(std::nullopt);
    picker->queueFolder(local.path());
    QTest::mouseClick(view->toolbar()->downloadSelectedButton(), Qt::LeftButton);
    // other.txt is queued beside big.bin, so one refused file does not stop the rest of the batch,
    // and its error is still shown.
    ASSERT_TRUE(waitUntil([&] { return queue()->tasks().size() == 2; }));
    EXPECT_EQ(view->error(), QStringLiteral("同一文件已在队列中"));

    QTest::mouseClick(chipOf(QStringLiteral("big.bin"))->cancelButton(), Qt::LeftButton);
    files->openAll();
    ASSERT_TRUE(waitFinished(QStringLiteral("big.bin")));
    EXPECT_EQ(taskNamed(QStringLiteral("big.bin"))->status, SftpTransferStatus::cancelled);
    // The old file may not be touched before the download is complete, or the cancel would have
    // cost the user these bytes.
    EXPECT_EQ(readFileBytes(localFile(QStringLiteral("big.bin"))), "the user's own bytes");
    ASSERT_TRUE(waitFinished(QStringLiteral("other.txt")));
    EXPECT_TRUE(temporaries().isEmpty());
}

TEST_F(SftpQueueViewSshdTest, TheQueueBelongsToTheSessionNotToTheScreen) {
    // 3 × 6 MiB = 18 MiB, enough chunks to be still running while the screen is taken down and
    // built again.
    const QByteArray data = noise(3 * kTwoChunks, 5);
    folder->makeFile(QStringLiteral("long.bin"), data);
    folder->makeFile(QStringLiteral("second.bin"), noise(kTwoChunks, 6));
    openScreen();
    files->holdNew(true, 1);
    download(QStringLiteral("long.bin"));
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 1; }));
    // The pane takes the screen down while the session is out of view, and builds a new one when it comes back.
    view.reset();
    drainEvents();
    // This pointer is kept across the change of screens, so the checks below follow the same task
    // and not one started anew.
    auto task = taskNamed(QStringLiteral("long.bin"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->status, SftpTransferStatus::running);
    EXPECT_FALSE(task->cancelRequested);
    openScreen();
    EXPECT_EQ(view->cwd(), folder->path());
    // The new screen did not start this download; it builds the chip from the queue it finds.
    ASSERT_NE(chipOf(QStringLiteral("long.bin")), nullptr);
    EXPECT_TRUE(chipOf(QStringLiteral("long.bin"))->text().endsWith(QStringLiteral("% running")));
    files->openAll();
    ASSERT_TRUE(waitFinished(QStringLiteral("long.bin")));
    EXPECT_EQ(task->status, SftpTransferStatus::done);
    EXPECT_EQ(chipOf(QStringLiteral("long.bin"))->text(), QStringLiteral("↓ long.bin 100% done"));
    EXPECT_EQ(sha256OfFile(localFile(QStringLiteral("long.bin"))), sha256Hex(data));

    // Closing the tab ends the session: its running download stops and leaves neither file nor temporary file.
    files->holdNew(true);
    download(QStringLiteral("second.bin"));
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 1; }));
    // The session ends while the download is held. The gate opens only afterwards, letting the
    // task run on to the point where it sees that it was cancelled.
    handle->dispose();
    files->openAll();
    ASSERT_TRUE(waitFinished(QStringLiteral("second.bin")));
    EXPECT_EQ(taskNamed(QStringLiteral("second.bin"))->status, SftpTransferStatus::cancelled);
    EXPECT_FALSE(QFileInfo::exists(localFile(QStringLiteral("second.bin"))));
    EXPECT_TRUE(temporaries().isEmpty());
}

TEST_F(SftpQueueViewSshdTest, GrabsOfEveryChipStatusInEachAppearanceAndLayout) {
    // 251 + 4 = 255 characters, the longest file name common Linux file systems take.
    const QString longName = QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
    folder->makeFile(longName, "long name");
    folder->makeFile(QStringLiteral("gone.txt"), "g");
    folder->makeFile(QStringLiteral("done.txt"), "d");
    for (const char* name : {"run1.bin", "run2.bin", "waiting.bin", "cancelled.bin"}) {
        folder->makeFile(QString::fromLatin1(name), noise(kTwoChunks, 7));
    }
    folder->makeDir(QStringLiteral("folder"));
    folder->makeFile(QStringLiteral(".hidden"), "h");
    openScreen();
    // Removed after the list was loaded, so the row can still be clicked but the download fails.
    ASSERT_EQ(::unlink(QFile::encodeName(remote(QStringLiteral("gone.txt"))).constData()), 0);
    download(QStringLiteral("gone.txt"));
    ASSERT_TRUE(waitFinished(QStringLiteral("gone.txt")));
    ASSERT_TRUE(waitUntil([&] { return view->error().has_value(); }));
    download(QStringLiteral("done.txt"));
    ASSERT_TRUE(waitFinished(QStringLiteral("done.txt")));
    // Only now, so that gone.txt and done.txt could finish; the transfers that follow have to stay
    // as they are for the pictures.
    files->holdNew(true, 1);
    // The order decides the statuses: run1.bin and run2.bin take the two slots, and the other two
    // wait in the queue.
    for (const char* name : {"run1.bin", "run2.bin", "cancelled.bin", "waiting.bin"})
        download(QString::fromLatin1(name));
    // Six tasks: the failed one, the finished one and these four.
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 2 && queue()->tasks().size() == 6; }));
    // It is still queued, so it is cancelled without a gate being opened.
    queue()->cancel(taskNamed(QStringLiteral("cancelled.bin"))->id);
    ASSERT_TRUE(
        waitUntil([&] { return chipOf(QStringLiteral("run1.bin"))->text().contains(QStringLiteral("running")); }));
    // The cancelled queued task has not replaced the error of the failed one, so the pictures show
    // that text.
    EXPECT_EQ(view->error(), QStringLiteral("下载失败：gone.txt"));
    const std::vector<std::pair<VirelAppearance, QString>> looks{
        {VirelAppearance::dark, "dark"}, {VirelAppearance::soft, "soft"}, {VirelAppearance::light, "light"}};
    for (const auto& [appearance, look] : looks) {
        theme.setAppearance(appearance, false);
        // One width for each layout, on either side of its limits at 560 and 780. With three
        // appearances that makes nine pictures.
        for (const auto& [width, layout] :
             std::vector<std::pair<int, QString>>{{480, "compact"}, {700, "medium"}, {1100, "full"}}) {
            view->resize(width, 560);
            // Only checks that a picture was made; how it looks is not compared.
            EXPECT_FALSE(grab(QStringLiteral("sftp_queue_%1_%2").arg(look, layout)).isEmpty());
        }
    }
    theme.setAppearance(VirelAppearance::dark, false);
    view->resize(1100, 560);
    view->setError(std::nullopt);
    // The longest name is used so that the picture shows how the dialog copes with it. The delete
    // itself is declined.
    clickDelete(longName);
    ASSERT_NE(waitDialog(), nullptr);
    EXPECT_FALSE(grab(QStringLiteral("sftp_delete_dialog_dark")).isEmpty());
    press(shownDialog(), QStringLiteral("取消"));
    // Lets the held downloads go on, so that none is still waiting at its gate when the fixture is
    // torn down.
    files->openAll();
}

}  // namespace
}  // namespace virel::test
