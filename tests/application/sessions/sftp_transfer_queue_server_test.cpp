// The session's transfer queue against the test sshd: the pump's order and limit, cancelling, one task per file,
// the temporary file of a download, the end of the session, and where the local file steps run. Transfers that
// must last wait at a gate of the test inside one of their chunks.

#include "app/application/sessions/sftp_session_handle.h"
#include "app/application/sessions/sftp_transfer_queue.h"
#include "tests/application/sessions/recording_local_files.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <unistd.h>

namespace virel::test {
namespace {

// Drives one real SFTP session per test and checks what its transfer queue does to task states and
// to files on both sides. The fixture hands the session a recording local file layer, so a test
// can stop a run at a gate, look at the halfway state, then open the gates. Adding a task only
// queues it, and a call to pump starts it. Statuses change while waitUntil or await lets the event
// loop turn, so the order is add, pump, wait, check.
QByteArray noise(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run, so a failure repeats. Unlike a constant fill,
    // noise makes a lost, doubled or swapped chunk show up in the hash.
    QRandomGenerator gen(seed);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(gen.generate() & 0xff);
    return bytes;
}

// Larger than one chunk of a download, so that a cancel has a next chunk to end at.
constexpr qsizetype kTwoChunks = 6 * 1024 * 1024;

// Owns both ends of a transfer: a local temporary directory and a remote folder on the test
// server. The queue comes from the session handle, so ending the handle ends the queue's work too.
class SftpTransferQueueServerTest : public SshAdapterTest {
  protected:
    void SetUp() override {
        SshAdapterTest::SetUp();
        // A failed assertion returns from SetUp here and leaves handle, queue and folder null,
        // which is why TearDown tests the first two before use.
        ASSERT_TRUE(local.isValid());
        shared = std::make_shared<SshSftpAdapter>(repository);
        SshConnectionResult r = connectKeyUser();
        // The recording files must go in when the handle is built, because the queue taken from it
        // on the next line does its local steps through them.
        handle = std::make_shared<SftpSessionHandle>(r.client, await(SftpChannel::open(r.client)), files);
        queue = handle->transfers();
        folder = std::make_unique<RemoteFolder>(env, QStringLiteral("queue"));
    }
    void TearDown() override {
        // Gates open before anything else. A run still held in a chunk could not notice the cancel
        // that dispose asks for, and the wait for zero running tasks would time out.
        files->openAll();
        if (handle) handle->dispose();
        // Every run has ended before the fixture checks that the connections are closed.
        EXPECT_TRUE(waitUntil([&] { return !queue || queue->running() == 0; }));
        queue.reset();
        handle.reset();
        folder.reset();
        SshAdapterTest::TearDown();
    }

    QString remote(const QString& name) const { return folder->path() + QLatin1Char('/') + name; }
    QString target(const QString& name) const { return QDir(local.path()).filePath(name); }
    // Gives the task added most recently, so read it straight after an add that succeeded. The
    // list must not be empty.
    std::shared_ptr<SftpTransferTask> last() const { return queue->tasks().constLast(); }
    bool finished(const std::shared_ptr<SftpTransferTask>& t) const {
        return t->status == SftpTransferStatus::done || t->status == SftpTransferStatus::failed ||
               t->status == SftpTransferStatus::cancelled;
    }
    // True means only that the task reached an end, be it done, failed or cancelled, so callers
    // still check which. False means the wait timed out.
    bool waitFinished(const std::shared_ptr<SftpTransferTask>& t) {
        return waitUntil([&] { return finished(t); });
    }
    // Files the queue left beside its targets.
    QStringList temporaries() const {
        // The names begin with a dot, which QDir leaves out of a listing unless Hidden is given.
        // Without that flag the list would be empty and the checks for leftovers would prove
        // nothing.
        return QDir(local.path()).entryList({QStringLiteral(".virel-*")}, QDir::Files | QDir::Hidden | QDir::System);
    }
    // Queues without starting, so the caller must pump. An ASSERT cannot be used in a function
    // that returns a value, so after a refused add the test carries on with whatever task is last.
    std::shared_ptr<SftpTransferTask> download(const QString& name, const QString& to) {
        EXPECT_EQ(queue->addDownload(name, remote(name), to, shared), std::nullopt);
        return last();
    }

    // The directory is deleted with the fixture object, after TearDown has waited for the runs, so
    // no run loses its target directory midway.
    QTemporaryDir local;
    std::shared_ptr<RecordingLocalFiles> files = std::make_shared<RecordingLocalFiles>();
    std::shared_ptr<SshSftpAdapter> shared;
    std::shared_ptr<SftpSessionHandle> handle;
    std::shared_ptr<SftpTransferQueue> queue;
    std::unique_ptr<RemoteFolder> folder;
};

TEST_F(SftpTransferQueueServerTest, ADownloadIsWrittenBesideItsTargetAndReplacesItOnceWhole) {
    const QByteArray data = noise(kTwoChunks, 1);
    folder->makeFile(QStringLiteral("new.bin"), data);
    writeFileBytes(target(QStringLiteral("new.bin")), "old bytes");
    // Holding is switched on before the pump, so that the run cannot slip past the gate and finish
    // before the halfway checks.
    files->holdNew(true);
    auto task = download(QStringLiteral("new.bin"), target(QStringLiteral("new.bin")));
    queue->pump();
    // One waiter means that the run is inside a chunk, so its temporary file already exists and
    // the target can be checked in between.
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 1; }));
    EXPECT_EQ(task->status, SftpTransferStatus::running);
    EXPECT_EQ(temporaries().size(), 1);
    EXPECT_EQ(readFileBytes(target(QStringLiteral("new.bin"))), "old bytes") << "untouched while it runs";
    files->openAll();
    ASSERT_TRUE(waitFinished(task));
    EXPECT_EQ(task->status, SftpTransferStatus::done);
    EXPECT_EQ(task->progress, 1.0);
    EXPECT_EQ(sha256OfFile(target(QStringLiteral("new.bin"))), sha256Hex(data));
    EXPECT_TRUE(temporaries().isEmpty());

    // A link at the target is replaced by the file; what it pointed to is never written.
    writeFileBytes(target(QStringLiteral("victim")), "keep me");
    ASSERT_EQ(::symlink(QFile::encodeName(target(QStringLiteral("victim"))).constData(),
                        QFile::encodeName(target(QStringLiteral("link.bin"))).constData()),
              0);
    folder->makeFile(QStringLiteral("link.bin"), "through the link?");
    auto linked = download(QStringLiteral("link.bin"), target(QStringLiteral("link.bin")));
    queue->pump();
    ASSERT_TRUE(waitFinished(linked));
    EXPECT_EQ(linked->status, SftpTransferStatus::done);
    // Reading link.bin gives the new text even if the bytes went through the link. Only this check
    // and the one on victim tell a replaced link from a followed one.
    EXPECT_FALSE(QFileInfo(target(QStringLiteral("link.bin"))).isSymLink());
    EXPECT_EQ(readFileBytes(target(QStringLiteral("link.bin"))), "through the link?");
    EXPECT_EQ(readFileBytes(target(QStringLiteral("victim"))), "keep me");
}

TEST_F(SftpTransferQueueServerTest, ACancelledOrFailedDownloadKeepsTheOldFileAndLeavesNoTemporaryFile) {
    folder->makeFile(QStringLiteral("big.bin"), noise(kTwoChunks, 2));
    writeFileBytes(target(QStringLiteral("big.bin")), "the user's own file");
    files->holdNew(true);
    auto cancelled = download(QStringLiteral("big.bin"), target(QStringLiteral("big.bin")));
    queue->pump();
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 1; }));
    // For a running task, cancel only sets the request. The status stays running until the
    // transfer looks at the request, which it cannot do while held at the gate.
    queue->cancel(cancelled->id);
    EXPECT_TRUE(cancelled->cancelRequested);
    EXPECT_EQ(cancelled->status, SftpTransferStatus::running) << "it ends at its next chunk";
    files->openAll();
    ASSERT_TRUE(waitFinished(cancelled));
    EXPECT_EQ(cancelled->status, SftpTransferStatus::cancelled);
    EXPECT_EQ(readFileBytes(target(QStringLiteral("big.bin"))), "the user's own file");
    EXPECT_TRUE(temporaries().isEmpty());

    writeFileBytes(target(QStringLiteral("gone.bin")), "still here");
    // No remote gone.bin was ever made, so this run fails by itself, and the old file has to
    // survive that path as well as the cancel.
    auto failed = download(QStringLiteral("gone.bin"), target(QStringLiteral("gone.bin")));
    queue->pump();
    ASSERT_TRUE(waitFinished(failed));
    EXPECT_EQ(failed->status, SftpTransferStatus::failed);
    EXPECT_EQ(readFileBytes(target(QStringLiteral("gone.bin"))), "still here");
    EXPECT_TRUE(temporaries().isEmpty());
}

TEST_F(SftpTransferQueueServerTest, TwoRunAtOnceAndTheRestStartInTheOrderQueued) {
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) folder->makeFile(QString::fromLatin1(name), noise(1024, 3));
    files->holdNew(true);
    auto a = download(QStringLiteral("a.bin"), target(QStringLiteral("a.bin")));
    auto b = download(QStringLiteral("b.bin"), target(QStringLiteral("b.bin")));
    auto c = download(QStringLiteral("c.bin"), target(QStringLiteral("c.bin")));
    queue->pump();
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 2; }));
    EXPECT_EQ(queue->running(), 2);
    EXPECT_EQ(a->status, SftpTransferStatus::running);
    EXPECT_EQ(b->status, SftpTransferStatus::running);
    EXPECT_EQ(c->status, SftpTransferStatus::queued);
    // Both slots are taken, so an extra pump has to change nothing.
    queue->pump();
    EXPECT_EQ(c->status, SftpTransferStatus::queued) << "a third never starts beside two";

    // Only the first gate opens, so b keeps its slot. The waiters go from two (a, b) to one, then
    // back to two (b, c), with no pump by the test: the end of a run starts the next task.
    files->gate(0)->open();
    ASSERT_TRUE(waitFinished(a));
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 2; })) << "the third started when the first ended";
    EXPECT_EQ(c->status, SftpTransferStatus::running);
    EXPECT_EQ(b->status, SftpTransferStatus::running);
    files->openAll();
    ASSERT_TRUE(waitFinished(b));
    ASSERT_TRUE(waitFinished(c));
    for (const auto& t : {a, b, c}) EXPECT_EQ(t->status, SftpTransferStatus::done) << t->name.toStdString();
}

TEST_F(SftpTransferQueueServerTest, CancelAllEndsQueuedTasksAtOnceAndRunningOnesAtTheirNextChunk) {
    for (const char* name : {"r.bin", "q1.bin", "q2.bin", "q3.bin"}) {
        folder->makeFile(QString::fromLatin1(name), noise(kTwoChunks, 4));
    }
    files->holdNew(true);
    auto running = download(QStringLiteral("r.bin"), target(QStringLiteral("r.bin")));
    queue->pump();
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 1; }));
    std::vector<std::shared_ptr<SftpTransferTask>> queued;
    // One slot is still free, yet these stay queued because nothing pumps after they are added.
    // That lets cancelAll meet both kinds of task.
    for (const char* name : {"q1.bin", "q2.bin", "q3.bin"}) {
        queued.push_back(download(QString::fromLatin1(name), target(QString::fromLatin1(name))));
    }
    queue->cancelAll();
    for (const auto& t : queued) EXPECT_EQ(t->status, SftpTransferStatus::cancelled);
    EXPECT_EQ(running->status, SftpTransferStatus::running);
    files->openAll();
    ASSERT_TRUE(waitFinished(running));
    EXPECT_EQ(running->status, SftpTransferStatus::cancelled);
    // A slot is free again, so this pump would start any cancelled task still taken for queued.
    // The count of one opened file below is r.bin alone.
    queue->pump();
    drainEvents();
    EXPECT_EQ(files->opened(), 1U) << "no queued task ever started";
    EXPECT_EQ(queue->running(), 0);
}

TEST_F(SftpTransferQueueServerTest, TwoUnfinishedTasksNeverShareALocalTargetOrARemotePath) {
    folder->makeFile(QStringLiteral("one.bin"), noise(kTwoChunks, 5));
    folder->makeFile(QStringLiteral("two.bin"), "2");
    files->holdNew(true);
    auto first = download(QStringLiteral("one.bin"), target(QStringLiteral("one.bin")));
    queue->pump();
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 1; }));
    // Names the same file as the first target with a different string, so comparing raw paths
    // would miss the clash.
    const QString sameTarget = local.path() + QStringLiteral("/./one.bin");
    const QString duplicate = SftpTransferQueue::duplicateText();
    EXPECT_EQ(duplicate, QStringLiteral("同一文件已在队列中"));
    EXPECT_EQ(queue->addDownload(QStringLiteral("two.bin"), remote(QStringLiteral("two.bin")), sameTarget, shared),
              duplicate)
        << "another remote file into the same local file";
    EXPECT_EQ(queue->addDownload(QStringLiteral("one.bin"), remote(QStringLiteral("one.bin")),
                                 target(QStringLiteral("elsewhere.bin")), shared),
              duplicate)
        << "the same remote file again";
    writeFileBytes(target(QStringLiteral("up.txt")), "up");
    EXPECT_EQ(queue->addUpload(QStringLiteral("up.txt"), target(QStringLiteral("up.txt")), 2,
                               remote(QStringLiteral("one.bin")), shared),
              duplicate)
        << "an upload onto the file being downloaded";
    // Accepted, since neither of its paths belongs to the running download. It then serves as the
    // unfinished upload that the next two adds collide with.
    EXPECT_EQ(queue->addUpload(QStringLiteral("up.txt"), target(QStringLiteral("up.txt")), 2,
                               remote(QStringLiteral("up.txt")), shared),
              std::nullopt);
    EXPECT_EQ(queue->addUpload(QStringLiteral("up.txt"), target(QStringLiteral("up.txt")), 2,
                               remote(QStringLiteral("up.txt")), shared),
              duplicate)
        << "two uploads to one path";
    EXPECT_EQ(queue->addDownload(QStringLiteral("two.bin"), remote(QStringLiteral("two.bin")),
                                 target(QStringLiteral("up.txt")), shared),
              duplicate)
        << "a download over a file being uploaded";
    // Five adds were refused and two accepted, so a refusal leaves no task behind.
    EXPECT_EQ(queue->tasks().size(), 2);

    files->openAll();
    // The upload was queued after the last pump, so this one gives it the second slot, and the
    // wait for zero covers both tasks.
    queue->pump();
    ASSERT_TRUE(waitUntil([&] { return queue->running() == 0; }));
    // Both paths were refused above while the first download was unfinished, so a task blocks its
    // paths only until it ends.
    EXPECT_EQ(queue->addDownload(QStringLiteral("one.bin"), remote(QStringLiteral("one.bin")), sameTarget, shared),
              std::nullopt)
        << "a finished task holds no file";
}

TEST_F(SftpTransferQueueServerTest, TwelveTasksFillTheQueueUntilTheScreenThatShowedThemLetsThemGo) {
    folder->makeFile(QStringLiteral("small.txt"), "x");
    QSet<QString> shown;
    for (int i = 0; i < SftpTransferQueue::kMaxTasks; ++i) {
        ASSERT_EQ(queue->addDownload(QStringLiteral("small.txt"), remote(QStringLiteral("small.txt")),
                                     target(QStringLiteral("small-%1.txt").arg(i)), shared),
                  std::nullopt);
        shown.insert(last()->id);
        queue->pump();
        // Each round uses the same remote file, so the previous download must have ended or the
        // next add would be refused as a duplicate.
        ASSERT_TRUE(waitFinished(last()));
    }
    EXPECT_EQ(queue->running(), 0);
    EXPECT_TRUE(queue->isFull());
    // Nothing is running and the target is new, so the refusal comes from the finished tasks,
    // which keep their places until released by id.
    EXPECT_EQ(queue->addDownload(QStringLiteral("small.txt"), remote(QStringLiteral("small.txt")),
                                 target(QStringLiteral("13.txt")), shared),
              QStringLiteral("队列已满"));
    queue->releaseFinished(shown);
    EXPECT_TRUE(queue->tasks().isEmpty());
    EXPECT_EQ(queue->addDownload(QStringLiteral("small.txt"), remote(QStringLiteral("small.txt")),
                                 target(QStringLiteral("13.txt")), shared),
              std::nullopt);
}

TEST_F(SftpTransferQueueServerTest, TheSessionsEndCancelsEveryTaskAndLeavesNoLocalFile) {
    folder->makeFile(QStringLiteral("long.bin"), noise(kTwoChunks, 6));
    folder->makeFile(QStringLiteral("later.bin"), noise(kTwoChunks, 8));
    files->holdNew(true);
    auto running = download(QStringLiteral("long.bin"), target(QStringLiteral("long.bin")));
    // Despite the variable's name, this task runs too: two fit at once, and the wait below sees
    // both at their gates.
    auto waiting = download(QStringLiteral("later.bin"), target(QStringLiteral("later.bin")));
    queue->pump();
    ASSERT_TRUE(waitUntil([&] { return files->waiting() == 2; }));
    handle->dispose();
    EXPECT_TRUE(running->cancelRequested);
    EXPECT_TRUE(waiting->cancelRequested);
    files->openAll();
    ASSERT_TRUE(waitFinished(running));
    ASSERT_TRUE(waitFinished(waiting));
    EXPECT_EQ(running->status, SftpTransferStatus::cancelled);
    EXPECT_EQ(waiting->status, SftpTransferStatus::cancelled);
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("long.bin"))));
    EXPECT_TRUE(temporaries().isEmpty());
    // Only two tasks are listed, far below the limit, so this text also stands for a session that
    // has ended.
    EXPECT_EQ(queue->addDownload(QStringLiteral("later.bin"), remote(QStringLiteral("later.bin")),
                                 target(QStringLiteral("again.bin")), shared),
              QStringLiteral("队列已满"))
        << "an ended session takes no more";
}

TEST_F(SftpTransferQueueServerTest, UploadsKeepEveryByteAndNoLocalFileStepRunsOnTheUiThread) {
    // The size is 6291456 + 77 = 6291533 bytes, an odd number, so with an even chunk size the last
    // chunk is a short one whose bytes must not be lost or padded.
    const QByteArray data = noise(kTwoChunks + 77, 7);
    writeFileBytes(target(QStringLiteral("up.bin")), data);
    ASSERT_EQ(queue->addUpload(QStringLiteral("up.bin"), target(QStringLiteral("up.bin")), data.size(),
                               remote(QStringLiteral("up.bin")), shared),
              std::nullopt);
    auto up = last();
    folder->makeFile(QStringLiteral("down.bin"), data);
    auto down = download(QStringLiteral("down.bin"), target(QStringLiteral("down.bin")));
    queue->pump();
    // Asked while both transfers are under way, this also puts the exists step into the record
    // checked below.
    EXPECT_FALSE(await(queue->localExists(target(QStringLiteral("nothing-here")))));
    ASSERT_TRUE(waitFinished(up));
    ASSERT_TRUE(waitFinished(down));
    EXPECT_EQ(up->status, SftpTransferStatus::done);
    // The remote path is read straight from disk, so the upload is checked without going back
    // through SFTP.
    EXPECT_EQ(sha256OfFile(remote(QStringLiteral("up.bin"))), sha256Hex(data));
    EXPECT_EQ(sha256OfFile(target(QStringLiteral("down.bin"))), sha256Hex(data));

    QSet<QString> steps;
    for (const RecordingLocalFiles::Call& call : files->calls()) {
        steps.insert(call.step);
        EXPECT_FALSE(call.onUiThread) << call.step.toStdString() << " " << call.path.toStdString();
    }
    // The exact set proves that each kind of step was recorded, so the thread check in the loop
    // did not pass on an empty list. A new kind of step must be added here.
    EXPECT_EQ(steps, (QSet<QString>{"exists", "openForReading", "createTemporary", "flushAndClose", "replace"}));
}

}  // namespace
}  // namespace virel::test
