/*
 * Runs uploads and downloads against a real SSH server and checks content, progress, size limits,
 * cancelling and failures at either end. A transfer moves its bytes through a sink or source
 * callback, while a task object carries the counters out to the caller and the cancel request in.
 * The callbacks capture test locals by reference, so a transfer has to finish before those locals
 * go away. After a failed or cancelled transfer the tests use the same channel again, because one
 * broken transfer must not spoil it for later calls.
 */
#include "app/core/paths/sftp_path.h"
#include "app/data/adapters/ssh/sftp_pipelined_reader.h"
#include "tests/data/adapters/ssh/support/failing_device.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"

#include <QBuffer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <future>

namespace virel::test {
namespace {

// The fixed seed gives the same bytes on every run. Varied content matters: a lost, repeated or
// swapped chunk changes the hash, which a file of one repeated byte could hide. The buffer may
// start uninitialized because the loop writes every position.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(gen.generate() & 0xff);
    return bytes;
}

std::shared_ptr<SftpTransferTask> downloadTask(const QString& path) {
    return SftpTransferTask::create(SftpTransferKind::download, SftpPath::basename(path), path);
}

std::shared_ptr<SftpTransferTask> uploadTask(const QString& path) {
    return SftpTransferTask::create(SftpTransferKind::upload, SftpPath::basename(path), path);
}

class SftpTransferTest : public SshAdapterTest {};

TEST_F(SftpTransferTest, UploadAndDownloadKeepEveryByte) {
    RemoteFolder folder(env, QStringLiteral("roundtrip"));
    // 5 MiB plus 12345 is 5255225 bytes, an odd number, so no power-of-two chunk size divides it
    // and the last chunk is a short one.
    const QByteArray data = randomBytes(5 * 1024 * 1024 + 12345);
    const QString remote = folder.path() + QStringLiteral("/data.bin");
    auto sftp = openSftp();

    QBuffer source;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    auto up = uploadTask(remote);
    std::vector<double> upProgress;
    // The progress callback gets no arguments and reads the task instead, so the task's counters
    // have to be updated before each call.
    await(adapter->upload(
        sftp, remote, sourceFromDevice(source), [&] { upProgress.push_back(up->progress); }, up, data.size()));
    EXPECT_EQ(sha256OfFile(remote), sha256Hex(data));
    EXPECT_EQ(up->bytesDone, data.size());
    EXPECT_EQ(up->totalBytes, data.size());
    EXPECT_EQ(up->progress, 1.0);
    // At least five reports for a little over 5 MiB; this also guards the front() call below
    // against an empty vector.
    ASSERT_GE(upProgress.size(), 5u);
    EXPECT_TRUE(std::is_sorted(upProgress.begin(), upProgress.end()));
    // A tenth of the file is about 513 KiB, so the first report has to come before that much has
    // been counted.
    EXPECT_LT(upProgress.front(), 0.1);

    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    auto down = downloadTask(remote);
    int calls = 0;
    // Starts below zero so that a first report of 0 is accepted too.
    double last = -1;
    await(adapter->download(
        sftp, remote, sinkToDevice(sink),
        [&] {
            ++calls;
            EXPECT_GE(down->progress, last);
            last = down->progress;
            // The download was given no size, so the total must have been learned from the server
            // before the first report.
            EXPECT_EQ(down->totalBytes, data.size());
        },
        down));
    EXPECT_EQ(sha256Hex(sink.data()), sha256Hex(data));
    EXPECT_EQ(down->bytesDone, data.size());
    EXPECT_EQ(down->progress, 1.0);
    EXPECT_GE(calls, 2);  // progress after every chunk, not once at the end
    // The screen owns the task's status.
    EXPECT_EQ(down->status, SftpTransferStatus::queued);
}

TEST_F(SftpTransferTest, AnUploadOfUnknownSizeShowsHalfwayProgressUntilItEnds) {
    RemoteFolder folder(env, QStringLiteral("unknown"));
    const QByteArray data = randomBytes(1024 * 1024);
    const QString remote = folder.path() + QStringLiteral("/u.bin");
    // The old content is 3 MiB and the new is 1 MiB. If the file were not truncated, 2 MiB of 'o'
    // would remain at its end and the hash would not match.
    folder.makeFile(QStringLiteral("u.bin"), QByteArray(3 * 1024 * 1024, 'o'));  // truncated by the upload
    auto sftp = openSftp();
    QBuffer source;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    auto task = uploadTask(remote);
    std::vector<double> seen;
    await(adapter->upload(
        sftp, remote, sourceFromDevice(source), [&] { seen.push_back(task->progress); }, task, std::nullopt));
    ASSERT_FALSE(seen.empty());
    // Without a total there is no fraction to work out, so each report shows 0.5. The final 1.0 is
    // set without a report, as it never turns up in this list; a caller has to read it from the
    // task afterwards.
    for (double p : seen) EXPECT_EQ(p, 0.5);
    EXPECT_EQ(task->progress, 1.0);
    EXPECT_FALSE(task->totalBytes);
    EXPECT_EQ(sha256OfFile(remote), sha256Hex(data));
}

TEST_F(SftpTransferTest, AnEmptyFile) {
    RemoteFolder folder(env, QStringLiteral("empty"));
    folder.makeFile(QStringLiteral("e"), QByteArray());
    auto sftp = openSftp();
    auto task = downloadTask(folder.path() + QStringLiteral("/e"));
    int chunks = 0;
    // The empty braces mean that no progress callback is given, which a transfer has to accept.
    await(adapter->download(
        sftp, task->remotePath, [&](const QByteArray&) { ++chunks; }, {}, task));
    // An empty file gives the sink no call at all, not one call with an empty chunk.
    EXPECT_EQ(chunks, 0);
    EXPECT_EQ(task->totalBytes, 0);
    // Progress stays at 0 although the download succeeded, so success has to be read from the
    // call's return and not from progress reaching 1.0.
    EXPECT_EQ(task->progress, 0);
}

TEST_F(SftpTransferTest, FilesOverOneGibibyteAreRefusedBeforeReading) {
    RemoteFolder folder(env, QStringLiteral("huge"));
    folder.makeFile(QStringLiteral("over"), QByteArray());
    folder.makeFile(QStringLiteral("exact"), QByteArray());
    // Growing an empty file with truncate() sets its size without writing a gigabyte of data. The
    // limit is 1024 * 1024 * 1024 = 1073741824 bytes, and this file is one byte over it.
    ASSERT_EQ(::truncate(QFile::encodeName(folder.path() + "/over").constData(), 1073741825), 0);
    ASSERT_EQ(::truncate(QFile::encodeName(folder.path() + "/exact").constData(), 1073741824), 0);
    auto sftp = openSftp();

    auto over = downloadTask(folder.path() + QStringLiteral("/over"));
    int chunks = 0;
    QString message;
    EXPECT_EQ(failureCode(adapter->download(
                              sftp, over->remotePath, [&](const QByteArray&) { ++chunks; }, {}, over),
                          &message),
              QStringLiteral("file_too_large"));
    EXPECT_EQ(message, QStringLiteral("文件过大（>1024 MB），已拒绝下载"));
    EXPECT_EQ(chunks, 0);
    // The refusal comes before the task is given a total, so a refused download leaves the task as
    // it was.
    EXPECT_FALSE(over->totalBytes);
    EXPECT_EQ(over->bytesDone, 0);

    // Exactly 1 GiB passes the first check; the test stops it after its first chunk.
    auto exact = downloadTask(folder.path() + QStringLiteral("/exact"));
    EXPECT_EQ(failureCode(adapter->download(
                  sftp, exact->remotePath, [](const QByteArray&) {}, [&] { exact->cancelRequested = true; }, exact)),
              QStringLiteral("cancelled"));
    // The total being set shows that this size was accepted and that the failure came from the
    // cancel request alone.
    EXPECT_EQ(exact->totalBytes, 1073741824);

    const QString target = folder.path() + QStringLiteral("/never");
    // This source hands out "x" for as long as it is asked, so the refusal has to come from the
    // stated size of 1073741825 and not from counting bytes.
    EXPECT_EQ(failureCode(adapter->upload(
                              sftp, target, [](qint64) { return QByteArray("x"); }, {}, uploadTask(target), 1073741825),
                          &message),
              QStringLiteral("file_too_large"));
    EXPECT_EQ(message, QStringLiteral("文件过大（>1024 MB），已拒绝上传"));
    // The refused upload must not leave even an empty file on the server.
    EXPECT_FALSE(QFileInfo::exists(target));
    // The channel is still in order after all that.
    EXPECT_TRUE(await(adapter->exists(sftp, folder.path())));
}

TEST_F(SftpTransferTest, CancelAfterTheFirstChunk) {
    RemoteFolder folder(env, QStringLiteral("cancel"));
    const QByteArray data = randomBytes(8 * 1024 * 1024);
    folder.makeFile(QStringLiteral("big"), data);
    auto sftp = openSftp();

    auto down = downloadTask(folder.path() + QStringLiteral("/big"));
    QByteArray received;
    int sinkCalls = 0;
    QString message;
    EXPECT_EQ(failureCode(adapter->download(
                              sftp, down->remotePath,
                              [&](const QByteArray& c) {
                                  ++sinkCalls;
                                  received += c;
                              },
                              [&] { down->cancelRequested = true; }, down),
                          &message),
              QStringLiteral("cancelled"));
    EXPECT_EQ(message, QStringLiteral("已取消下载"));
    // The flag is set in the progress callback, after the sink has taken the first chunk. Even if
    // more data has arrived by then, it must not reach the sink.
    EXPECT_EQ(sinkCalls, 1);
    // The counter covers exactly what the sink was given, so it can be trusted as the length of a
    // partial download.
    EXPECT_EQ(down->bytesDone, received.size());
    EXPECT_EQ(received, data.left(received.size()));

    const QString target = folder.path() + QStringLiteral("/partial");
    auto up = uploadTask(target);
    qint64 offered = 0;
    EXPECT_EQ(failureCode(adapter->upload(
                              sftp, target,
                              [&](qint64 max) {
                                  // The offset is raised first and then worked back: with a max of
                                  // 1000, the first call raises it to 1000 and reads from 0, the
                                  // second raises it to 2000 and reads from 1000. Past the end,
                                  // mid() returns an empty array.
                                  offered += max;
                                  return data.mid(offered - max, max);
                              },
                              [&] { up->cancelRequested = true; }, up, data.size()),
                          &message),
              QStringLiteral("cancelled"));
    EXPECT_EQ(message, QStringLiteral("已取消上传"));
    // The first chunk stays on the server; nothing after it was written.
    EXPECT_EQ(QFileInfo(target).size(), up->bytesDone);
    // Without this check an upload that wrote nothing would pass, since an empty file equals the
    // first 0 bytes of the data.
    EXPECT_GT(up->bytesDone, 0);
    EXPECT_EQ(readFileBytes(target), data.left(up->bytesDone));

    // Both ends are closed properly: the channel goes on working.
    auto again = downloadTask(folder.path() + QStringLiteral("/big"));
    QByteArray all;
    await(adapter->download(
        sftp, again->remotePath, [&](const QByteArray& c) { all += c; }, {}, again));
    EXPECT_EQ(sha256Hex(all), sha256Hex(data));
}

// Three failures follow one another on a single channel: the sink throws, the source throws, and
// the remote file is missing. The code of an exception thrown by a callback has to reach the
// caller unchanged.
TEST_F(SftpTransferTest, ASinkOrSourceFailureStopsTheTransfer) {
    RemoteFolder folder(env, QStringLiteral("fail"));
    folder.makeFile(QStringLiteral("f"), randomBytes(3 * 1024 * 1024));
    auto sftp = openSftp();
    auto down = downloadTask(folder.path() + QStringLiteral("/f"));
    EXPECT_EQ(
        failureCode(adapter->download(
            sftp, down->remotePath,
            [](const QByteArray&) { throw VirelException(QStringLiteral("disk full"), QStringLiteral("local_io")); },
            {}, down)),
        QStringLiteral("local_io"));
    auto up = uploadTask(folder.path() + QStringLiteral("/g"));
    int reads = 0;
    EXPECT_EQ(failureCode(adapter->upload(
                  sftp, up->remotePath,
                  [&](qint64) -> QByteArray {
                      // The first two reads deliver 1000 bytes each and the third throws, so the
                      // failure comes after data has started to flow.
                      if (++reads > 2) throw VirelException(QStringLiteral("gone"), QStringLiteral("local_io"));
                      return QByteArray(1000, 'a');
                  },
                  {}, up, std::nullopt)),
              QStringLiteral("local_io"));
    EXPECT_EQ(failureCode(adapter->download(
                  sftp, folder.path() + QStringLiteral("/missing"), [](const QByteArray&) {}, {},
                  downloadTask(QStringLiteral("/missing")))),
              QStringLiteral("sftp_no_such_file"));
    EXPECT_TRUE(await(adapter->exists(sftp, folder.path() + QStringLiteral("/f"))));
}

// A local disk that fails part-way, in both directions: the transfer fails with the device's error, the local
// file work runs off the UI thread, and nothing reports success.
TEST_F(SftpTransferTest, ALocalDeviceFailingPartWayFailsTheTransfer) {
    RemoteFolder folder(env, QStringLiteral("device"));
    // 9 MiB is well above both device limits used below, 5 MiB for writing and just over 3 MiB for
    // reading, so each device fails before its transfer can finish.
    const QByteArray data = randomBytes(9 * 1024 * 1024);
    folder.makeFile(QStringLiteral("f"), data);
    auto sftp = openSftp();
    // The thread running the test plays the part of the UI thread; the callbacks below compare
    // themselves with it.
    QThread* const ui = QThread::currentThread();

    FailingDevice disk(QByteArray(), 5 * 1024 * 1024);
    ASSERT_TRUE(disk.open(QIODevice::WriteOnly));
    // Atomic because the callbacks set it on another thread than the one that reads it here.
    std::atomic<bool> onUiThread = false;
    // The device sink is wrapped in a lambda below so that the thread it runs on can be recorded
    // before the chunk is written.
    SftpByteSink toDisk = sinkToDevice(disk);
    auto down = downloadTask(folder.path() + QStringLiteral("/f"));
    QString message;
    EXPECT_EQ(failureCode(adapter->download(
                              sftp, down->remotePath,
                              [&](const QByteArray& chunk) {
                                  if (QThread::currentThread() == ui) onUiThread = true;
                                  toDisk(chunk);
                              },
                              {}, down),
                          &message),
              QStringLiteral("local_io"));
    // 5 * 1024 * 1024 is 5242880, the limit given to the device, so the device's own error text
    // comes through.
    EXPECT_EQ(message, QStringLiteral("device failed after 5242880 bytes"));
    EXPECT_FALSE(onUiThread);
    EXPECT_LT(down->bytesDone, data.size());
    EXPECT_LT(down->progress, 1.0);
    // What did reach the disk is the start of the file, with no gap or reordering before the point
    // of failure.
    EXPECT_EQ(disk.written(), data.left(disk.written().size()));

    // 3 * 1024 * 1024 + 17 is 3145745. The odd 17 bytes put the failure inside a block instead of
    // on a round boundary.
    FailingDevice source(data, 3 * 1024 * 1024 + 17);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    SftpByteSource fromDisk = sourceFromDevice(source);
    const QString target = folder.path() + QStringLiteral("/up");
    auto up = uploadTask(target);
    EXPECT_EQ(failureCode(adapter->upload(
                              sftp, target,
                              [&](qint64 max) {
                                  if (QThread::currentThread() == ui) onUiThread = true;
                                  return fromDisk(max);
                              },
                              {}, up, data.size()),
                          &message),
              QStringLiteral("local_io"));
    EXPECT_EQ(message, QStringLiteral("device failed after 3145745 bytes"));
    EXPECT_FALSE(onUiThread);
    EXPECT_LT(up->progress, 1.0);
    // The counter cannot pass what the device was able to deliver. It may be lower, because bytes
    // read just before the failure need not have been sent.
    EXPECT_LE(up->bytesDone, 3 * 1024 * 1024 + 17);
    EXPECT_EQ(readFileBytes(target), data.left(QFileInfo(target).size()));
    // The channel goes on working.
    EXPECT_TRUE(await(adapter->exists(sftp, folder.path() + QStringLiteral("/f"))));
}

TEST_F(SftpTransferTest, ReadsAnsweredShortStillYieldEveryByteInOrder) {
    // OpenSSH answers at most 255 KiB per read: asking for 512 KiB makes every reply short.
    RemoteFolder folder(env, QStringLiteral("short"));
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 777);
    folder.makeFile(QStringLiteral("f"), data);
    const QString path = folder.path() + QStringLiteral("/f");
    auto sftp = openSftp();
    // The path is captured by value, so the job does not depend on the test's local variable while
    // it runs with the channel's state.
    std::function<QByteArray(SftpChannelState&)> job = [path](SftpChannelState& state) {
        sftp_file file = sftp_open(state.sftp, path.toUtf8().constData(), O_RDONLY, 0);
        if (!file) throw std::runtime_error("open failed");
        // A short reply leaves a hole: if the read at 0 brings 255 of its 512 KiB, the missing 257
        // KiB have to be fetched before data from the read at 512 KiB may be handed out. Otherwise
        // bytes would be lost or out of order.
        SftpPipelinedReader reader(file, 512 * 1024, 8);
        QByteArray all;
        int chunks = 0;
        while (!reader.atEnd()) {
            all += reader.next(1024 * 1024, {});
            ++chunks;
        }
        // Closed before the chunk count is checked, so that the throw below does not leave the
        // remote file open.
        sftp_close(file);
        // At up to 1 MiB a call, 3 MiB and 777 bytes take at least four calls. Asking for three is
        // enough to catch a reader that returns everything at once.
        if (chunks < 3) throw std::runtime_error("expected several chunks");
        return all;
    };
    const QByteArray read = await(sftp->run(job));
    EXPECT_EQ(read.size(), data.size());
    EXPECT_EQ(sha256Hex(read), sha256Hex(data));
}

TEST_F(SftpTransferTest, ListingWhileDownloadingOnTheSameChannel) {
    RemoteFolder folder(env, QStringLiteral("interleave"));
    const QByteArray data = randomBytes(12 * 1024 * 1024);
    folder.makeFile(QStringLiteral("big"), data);
    auto sftp = openSftp();
    auto task = downloadTask(folder.path() + QStringLiteral("/big"));
    // The first chunk is held in the sink (on the transfer's file thread) until a listing asked for after it
    // has come back, so the listing's requests go out between the download's reads whatever the machine's speed.
    std::atomic<bool> firstChunk = false;
    std::promise<void> listed;
    // A shared future can be copied, so the sink lambda that captures it stays copyable; a plain
    // std::future would make it move-only.
    std::shared_future<void> listedSeen = listed.get_future().share();
    // If the test returns early, this releases a sink that is still waiting, which would otherwise
    // block its thread for good. A promise can be set only once and throws on a second try, hence
    // the catch.
    auto release = qScopeGuard([&] {
        try {
            listed.set_value();
        } catch (const std::future_error&) {
        }
    });
    QByteArray received;
    auto running = adapter->download(
        sftp, task->remotePath,
        [&, listedSeen](const QByteArray& c) {
            // exchange() returns false for the first chunk alone, so later chunks pass straight
            // through. The flag is raised before the wait, which lets the test see that the sink
            // has been reached.
            if (!firstChunk.exchange(true)) listedSeen.wait();
            received += c;
        },
        {}, task);
    // The listing may be requested only after the download is known to be held in its sink;
    // otherwise it could run before the download had started.
    ASSERT_TRUE(waitUntil([&] { return firstChunk.load(); }, 60000));
    std::exception_ptr listingFailed;
    QList<SftpEntry> entries;
    // A failed listing is kept for later instead of leaving the test at once: the sink still has
    // to be released and the download awaited, as its callbacks use these locals.
    try {
        entries = await(adapter->listDir(sftp, folder.path()));
    } catch (...) {
        listingFailed = std::current_exception();
    }
    // Read before the sink is released. The held chunk is not counted until the sink returns, so 0
    // shows that the listing came back in the middle of the download.
    const qint64 doneWhenListed = task->bytesDone;
    // The guard is disarmed first because the promise is now set by hand.
    release.dismiss();
    listed.set_value();
    await(std::move(running));
    if (listingFailed) std::rethrow_exception(listingFailed);
    EXPECT_EQ(entries.size(), 1);
    EXPECT_EQ(doneWhenListed, 0);
    EXPECT_EQ(sha256Hex(received), sha256Hex(data));
}

}  // namespace
}  // namespace virel::test
