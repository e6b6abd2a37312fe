/*
 * Drives the update service against a local peer, from the manifest check through the package
 * download to the hand-off, and tests its version and address rules on their own. A typical test
 * publishes a manifest, lets check() turn it into an AppUpdateInfo and passes that to download(),
 * which records failure and progress in an Attempt. The fixture holds the peer, the updates folder
 * and the list of packages handed over. Those are shared by all steps of a test, so tables of
 * cases reset what the previous row left. The manifest has to be set before check(), and the
 * peer's way of serving the file before the download.
 */
#include "app/application/update/app_update_service.h"

#include "app/core/errors/virel_exception.h"
#include "tests/application/update/update_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"
#include "tests/support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

// One progress report. The received count includes the part that was already on disk, so a resumed
// download does not start from zero. The speed is in bytes per second and stays empty until one
// has been measured.
struct ProgressCall {
    double fraction;
    qint64 received;
    qint64 total;
    std::optional<double> speed;
};

// What one download attempt did: its failure ("" for none), its progress calls.
struct Attempt {
    // "other" marks an exception that is not a VirelException, and "null" a VirelException without
    // a code, so neither can be mistaken for the empty text of a success.
    QString code;
    QString message;
    std::vector<ProgressCall> progress;
};

// Runs one download to its end and never lets a standard exception out, so tests can check the
// progress of a failed attempt too. The onEach hook runs inside the progress call, after the
// report is stored, which lets a test act in the middle of a transfer.
Attempt download(AppUpdateService& service, const AppUpdateInfo& info, std::function<bool()> isCancelled = {},
                 std::shared_ptr<CancelSource> cancelNow = {}, std::function<void(const ProgressCall&)> onEach = {}) {
    Attempt a;
    auto progress = [&a, onEach](double f, qint64 r, qint64 t, std::optional<double> s) {
        a.progress.push_back({f, r, t, s});
        if (onEach) onEach(a.progress.back());
    };
    try {
        // An empty std::function throws when called, so a test that gives no poll gets one that
        // answers false.
        await(service.downloadAndInstall(
            info, isCancelled ? isCancelled : [] { return false; }, progress, cancelNow));
    } catch (const VirelException& e) {
        a.code = e.code().value_or(QStringLiteral("null"));
        a.message = e.message();
    } catch (const std::exception& e) {
        a.code = QStringLiteral("other");
        a.message = errorText(e);
    }
    return a;
}

class AppUpdateServiceTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so request counts and handed-over packages start
    // at zero.
    UpdateFixture f;
};

TEST_F(AppUpdateServiceTest, TheCheckReadsTheManifestAsTheRulesSay) {
    const QByteArray data = packageBytes(3000);
    const QString sha = sha256Of(data);
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        bool ok;
        bool hasUpdate;
        bool force = false;
    };
    // Makes a change that sets a single field. The key is kept as a pointer, which is fine for the
    // string literals passed below.
    const auto set = [](const char* key, QJsonValue value) {
        return [key, value](QJsonObject& m) { m.insert(QLatin1String(key), value); };
    };
    // The installed app is 1.4.9, build 100. The build decides first, so 9.0 with build 99 is no
    // update; versions count only when the builds are equal. 209715200 bytes, which is 200 * 1024
    // * 1024, is the largest size taken, and one more is refused. A forced offer that is not
    // usable must not be reported as forced.
    const std::vector<Case> cases = {
        {"a newer build", [](QJsonObject&) {}, true, true},
        {"equal builds, 1.4.10 over 1.4.9",
         [](QJsonObject& m) {
             m.insert(QStringLiteral("build"), 100);
             m.insert(QStringLiteral("version"), QStringLiteral("1.4.10"));
         },
         true, true},
        {"equal builds, equal versions v1.4.9",
         [](QJsonObject& m) {
             m.insert(QStringLiteral("build"), 100);
             m.insert(QStringLiteral("version"), QStringLiteral("v1.4.9.0"));
         },
         true, false},
        {"a lower build with a higher version",
         [](QJsonObject& m) {
             m.insert(QStringLiteral("build"), 99);
             m.insert(QStringLiteral("version"), QStringLiteral("9.0"));
         },
         true, false},
        {"upper-case digest", set("sha256", QStringLiteral("  ") + sha.toUpper() + QStringLiteral(" ")), true, true},
        {"63 digits", set("sha256", sha.left(63)), false, false},
        {"size 0", set("size", 0), false, false},
        {"size over 200 MiB", set("size", 209715201), false, false},
        {"size at 200 MiB", set("size", 209715200), true, true},
        {"forced", set("force", true), true, true, true},
        {"forced but not usable",
         [](QJsonObject& m) {
             m.insert(QStringLiteral("force"), true);
             m.insert(QStringLiteral("available"), false);
         },
         false, false},
        {"another host", set("url", QStringLiteral("https://evil.example/files/p.deb")), false, false},
        {"a Windows installer", set("url", QStringLiteral("files/p.exe")), false, false},
        {"an AppImage", set("url", QStringLiteral("/files/p.AppImage")), true, true},
        {"a tarball", set("url", QStringLiteral("files/p.tar.gz")), true, true},
    };
    // One service answers all rows, so each check must fetch the manifest again and not reuse an
    // earlier result.
    auto service = f.service();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so that one row's change does not leak into the next.
        QJsonObject manifest = f.offer(QStringLiteral("p.deb"), data);
        c.change(manifest);
        f.setManifest(manifest);
        const AppUpdateInfo info = await(service->check());
        EXPECT_EQ(info.ok, c.ok);
        EXPECT_EQ(info.hasUpdate, c.hasUpdate);
        EXPECT_EQ(info.force, c.force);
        EXPECT_EQ(info.currentVersion, QStringLiteral("1.4.9"));
        EXPECT_EQ(info.currentBuild, 100);
        if (c.ok) {
            // Holds for the upper-case row with blanks around it as well: the digest is trimmed
            // and lower-cased before it is handed out.
            EXPECT_EQ(info.sha256, sha);
            EXPECT_TRUE(info.url.startsWith(f.peer.base() + QStringLiteral("/files/p."))) << info.url.toStdString();
        } else {
            // An offer that is not usable is never downloaded.
            EXPECT_EQ(failureCode(service->downloadAndInstall(info, [] { return false; }, {})),
                      QStringLiteral("package_missing"));
        }
    }
    // Counted over all rows: neither a check nor a refused download may ask for a package.
    EXPECT_EQ(f.peer.fileRequests(), 0);
    const QJsonArray seen = f.peer.requests();
    ASSERT_FALSE(seen.isEmpty());
    const QJsonObject first = seen.first().toObject();
    EXPECT_EQ(first.value(QStringLiteral("path")).toString(), QStringLiteral("/v1/app/version"));
    EXPECT_EQ(first.value(QStringLiteral("query")).toString(), QStringLiteral("platform=linux"));
    EXPECT_EQ(first.value(QStringLiteral("accept")).toString(), QStringLiteral("application/json"));
}

TEST_F(AppUpdateServiceTest, FailedManifestAnswersFailTheCheckWithTheirText) {
    struct Case {
        QByteArray body;
        int status;
        QString message;  // of update_check_failed; empty: another error (the decoder's)
    };
    // An "error" text wins over the status, even on a 200 that also says the update is available.
    // A null error does not count, so that row falls back to http_404. The long row carries
    // 1048576 bytes of notes plus its JSON frame and so lies just above 1 MiB. The last two rows
    // are a syntax error and a build given as a string, and both end in the decoder.
    const std::vector<Case> cases = {
        {"", 200, QStringLiteral("empty_response")},
        {"[]", 200, QStringLiteral("bad_response")},
        {"{}", 500, QStringLiteral("http_500")},
        {"{}", 302, QStringLiteral("http_302")},
        {"{\"error\":\"maintenance\"}", 503, QStringLiteral("maintenance")},
        {"{\"error\":\"paused\",\"available\":true}", 200, QStringLiteral("paused")},
        {"{\"error\":null}", 404, QStringLiteral("http_404")},
        {"{\"notes\":\"" + QByteArray(1048576, 'x') + "\"}", 200, QStringLiteral("response_too_large")},
        {"{not json", 200, {}},
        {"{\"build\":\"12\"}", 200, {}},
    };
    auto service = f.service();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.left(40).toStdString());
        f.peer.setManifest(c.body, c.status);
        QString message;
        try {
            // Gives back the code of a VirelException and lets the decoder's FormatError through
            // to the handler below.
            const QString code = failureCode(service->check(), &message);
            EXPECT_EQ(code, QStringLiteral("update_check_failed"));
            EXPECT_EQ(message, c.message);
        } catch (const FormatError&) {
            // A row that expects a message must not end up here.
            EXPECT_TRUE(c.message.isEmpty());
        }
    }
}

TEST_F(AppUpdateServiceTest, DownloadsResumeRestartAndVerify) {
    const QByteArray data = packageBytes(600 * 1024);
    f.setManifest(f.offer(QStringLiteral("p.deb"), data));
    auto service = f.service();
    const AppUpdateInfo info = await(service->check());
    ASSERT_TRUE(info.hasUpdate);
    // The local name is made from the offered build and the package type, not from the peer's name
    // p.deb. A part left on disk is thereby tied to its build.
    const QString file = service->packagePath(info);
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("velmora_update_101.deb"));

    struct Case {
        const char* name;
        QStringList modes;
        qint64 partial;  // bytes of the right package already on disk; -1: no file
        QByteArray range;
    };
    // With a 206 the rest is appended to the 1000 bytes on disk. A 200 sends the whole package, so
    // the file must start over: appending would give 1000 + 614400 bytes.
    const std::vector<Case> cases = {
        {"fresh", {QStringLiteral("normal")}, -1, {}},
        {"a partial file resumed with 206", {QStringLiteral("normal")}, 1000, "bytes=1000-"},
        {"a partial file restarted by a 200", {QStringLiteral("ignore_range")}, 1000, "bytes=1000-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in every pass, because a complete file left by the previous row would be reused
        // without a request.
        QFile::remove(file);
        f.handoff->packages.clear();
        if (c.partial >= 0) {
            QDir().mkpath(f.options().updatesDir);
            // A true prefix of the package, so that the resumed file can still match the digest.
            writeFile(file, data.left(c.partial));
        }
        f.peer.putFile(QStringLiteral("p.deb"), data, c.modes);
        const int before = int(f.peer.requests().size());
        const Attempt a = download(*service, info);
        ASSERT_EQ(a.code, QString()) << a.message.toStdString();
        ASSERT_EQ(f.handoff->packages.size(), 1u);
        EXPECT_EQ(f.handoff->packages[0], file);
        EXPECT_EQ(readFile(file), data);
        ASSERT_FALSE(a.progress.empty());
        EXPECT_EQ(a.progress.back().fraction, 1.0);
        const QJsonArray seen = f.peer.requests();
        // Exactly one request, also when the range is ignored: the 200 answer itself is used and
        // not asked for again.
        ASSERT_EQ(seen.size(), before + 1);
        const QJsonObject request = seen.last().toObject();
        EXPECT_EQ(request.value(QStringLiteral("range")).toString().toLatin1(), c.range);
        EXPECT_EQ(request.value(QStringLiteral("accept")).toString(), QStringLiteral("*/*"));
        // The range offset and the expected size count the package's raw bytes, so a compressed
        // transfer would not fit them.
        EXPECT_EQ(request.value(QStringLiteral("acceptEncoding")).toString(), QStringLiteral("identity"));
        // The bar must not move backwards, not even when a partial download starts over.
        for (size_t i = 1; i < a.progress.size(); ++i) EXPECT_GE(a.progress[i].fraction, a.progress[i - 1].fraction);
    }
    // Only the owner has access. Qt reports the current user's rights as separate User flags next
    // to the Owner flags, so both sets are listed.
    EXPECT_EQ(QFileInfo(f.options().updatesDir).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                                   QFileDevice::WriteUser | QFileDevice::ExeUser);

    // A complete, verified package is reused without a request.
    const int before = int(f.peer.requests().size());
    // The last row has left the whole package on disk, which is what this part needs.
    f.handoff->packages.clear();
    const Attempt reused = download(*service, info);
    EXPECT_EQ(reused.code, QString());
    EXPECT_EQ(f.peer.requests().size(), before);
    EXPECT_EQ(f.handoff->packages.size(), 1u);
    // Nothing is transferred, so there is a single report: complete, with the full size and no
    // speed.
    ASSERT_EQ(reused.progress.size(), 1u);
    EXPECT_EQ(reused.progress[0].fraction, 1.0);
    EXPECT_EQ(reused.progress[0].received, data.size());
    EXPECT_FALSE(reused.progress[0].speed);
}

TEST_F(AppUpdateServiceTest, ACutDownloadKeepsItsPartAndTheRetryFetchesOnlyTheRest) {
    const QByteArray data = packageBytes(500 * 1024);
    // 512000 * 6 / 10 = 307200 bytes arrive before the connection is cut.
    const qint64 cut = data.size() * 6 / 10;
    f.setManifest(f.offer(QStringLiteral("p.rpm"), data));
    // The modes are used up one per request: the first download is cut and the retry is served
    // normally.
    f.peer.putFile(QStringLiteral("p.rpm"), data, {QStringLiteral("cut_%1").arg(cut), QStringLiteral("normal")});
    auto service = f.service();
    const AppUpdateInfo info = await(service->check());
    const QString file = service->packagePath(info);

    const Attempt first = download(*service, info);
    EXPECT_EQ(first.code, QStringLiteral("other")) << first.message.toStdString();  // a network failure
    EXPECT_TRUE(first.message.startsWith(QLatin1String("Connection failed: "))) << first.message.toStdString();
    // Every byte that arrived must be on disk, since the retry takes its offset from the file's
    // size.
    EXPECT_EQ(QFileInfo(file).size(), cut);
    EXPECT_TRUE(f.handoff->packages.empty());

    const Attempt second = download(*service, info);
    ASSERT_EQ(second.code, QString()) << second.message.toStdString();
    // The request for the rest starts at byte 307200, the first one that is missing.
    EXPECT_EQ(f.peer.requests().last().toObject().value(QStringLiteral("range")).toString(),
              QStringLiteral("bytes=%1-").arg(cut));
    EXPECT_EQ(readFile(file), data);
    ASSERT_FALSE(second.progress.empty());
    EXPECT_GT(second.progress.front().received, cut);  // counted from the part on disk
    EXPECT_EQ(f.handoff->packages.size(), 1u);
}

TEST_F(AppUpdateServiceTest, FailedDownloadsKeepOrDeleteThePartialFileAsTheirKindSays) {
    const QByteArray data = packageBytes(200 * 1024);
    f.setManifest(f.offer(QStringLiteral("p.deb"), data));
    auto service = f.service();
    const AppUpdateInfo info = await(service->check());
    const QString file = service->packagePath(info);
    struct Case {
        const char* mode;
        QString code;
        QString message;
        bool kept;  // the partial file of 1000 bytes stays
    };
    // Wrong content deletes the file, because resuming from it could never give the right package.
    // A refused request says nothing about the bytes on disk, so those stay for a later try.
    const std::vector<Case> cases = {
        {"extra_byte", QStringLiteral("size_mismatch"), QStringLiteral("下载大小异常"), false},
        {"wrong_bytes", QStringLiteral("sha256_mismatch"), QStringLiteral("校验失败，已删除损坏包"), false},
        {"status_404", QStringLiteral("download_failed"), QStringLiteral("下载失败 (404)"), true},
        {"status_500", QStringLiteral("download_failed"), QStringLiteral("下载失败 (500)"), true},
        {"redirect", QStringLiteral("download_failed"), QStringLiteral("下载失败 (302)"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QDir().mkpath(f.options().updatesDir);
        // wrong_bytes and extra_byte only show once the file is whole: they start from nothing.
        const bool partial = c.kept;
        if (partial) {
            writeFile(file, data.left(1000));
        } else {
            QFile::remove(file);
        }
        f.peer.putFile(QStringLiteral("p.deb"), data, {QString::fromLatin1(c.mode)});
        const Attempt a = download(*service, info);
        EXPECT_EQ(a.code, c.code);
        EXPECT_EQ(a.message, c.message);
        EXPECT_EQ(QFileInfo::exists(file), c.kept);
        if (c.kept) {
            // The bytes are compared as well as the file's presence: the body of an error answer
            // must not end up in the package.
            EXPECT_EQ(readFile(file), data.left(1000));
        }
    }
    EXPECT_TRUE(f.handoff->packages.empty());
}

TEST_F(AppUpdateServiceTest, CancelEndsTheDownloadAtOnceEvenInAStallAndKeepsThePart) {
    const QByteArray data = packageBytes(300 * 1024);
    f.setManifest(f.offer(QStringLiteral("p.deb"), data));
    auto service = f.service();
    const AppUpdateInfo info = await(service->check());
    const QString file = service->packagePath(info);

    // Polled before a chunk: the first chunk after the flag is raised ends the download.
    f.peer.putFile(QStringLiteral("p.deb"), data, {QStringLiteral("normal")});
    bool cancel = false;
    // The flag goes up inside the first progress report. The poll lets the first chunk pass and
    // stops the second, hence one report and a file of exactly that chunk.
    const Attempt polled = download(
        *service, info, [&] { return cancel; }, {}, [&](const ProgressCall&) { cancel = true; });
    EXPECT_EQ(polled.code, QStringLiteral("cancelled"));
    EXPECT_EQ(polled.message, QStringLiteral("已取消"));
    EXPECT_EQ(polled.progress.size(), 1u);
    const qint64 kept = QFileInfo(file).size();
    EXPECT_EQ(kept, polled.progress.back().received);

    // A held stream sends no chunk to poll before: the cancel signal ends it while it waits.
    f.peer.putFile(QStringLiteral("p.deb"), data, {QStringLiteral("hold_4096")});
    // The part from the polled attempt is still on disk, so this download resumes there and the
    // stream stops at kept + 4096 bytes.
    auto cancelNow = std::make_shared<CancelSource>();
    bool raised = false;
    auto stalled = [&]() -> QCoro::Task<Attempt> {
        co_return download(
            *service, info, [&] { return cancelNow->isCancelled(); }, cancelNow,
            [&](const ProgressCall& p) {
                // The held part has arrived: nothing more will until released.
                if (p.received == kept + 4096 && !raised) {
                    // Makes sure the cancel is scheduled only once.
                    raised = true;
                    // Deferred to the event loop, so the signal comes after this callback has
                    // returned and not in the middle of handling a chunk.
                    QTimer::singleShot(0, cancelNow.get(), [cancelNow] { cancelNow->cancel(); });
                }
            });
    };
    const Attempt held = await(stalled());
    // Lets the peer finish the answer it is still holding back.
    f.peer.release();
    // Without this check a cancel from another cause, before the held part had arrived, could pass
    // for the expected one.
    EXPECT_TRUE(raised);
    EXPECT_EQ(held.code, QStringLiteral("cancelled"));
    EXPECT_EQ(QFileInfo(file).size(), kept + 4096);
    EXPECT_TRUE(f.handoff->packages.empty());
}

TEST_F(AppUpdateServiceTest, AStalledDownloadFailsAtTheIdleLimitAndKeepsThePart) {
    const QByteArray data = packageBytes(100 * 1024);
    f.setManifest(f.offer(QStringLiteral("p.deb"), data));
    f.peer.putFile(QStringLiteral("p.deb"), data, {QStringLiteral("hold_2048")});
    AppUpdateOptions options = f.options();
    // Shortened so that the test does not have to sit through the normal limit.
    options.downloadIdleTimeout = 300ms;
    auto service = f.service(options);
    const AppUpdateInfo info = await(service->check());
    const Attempt a = download(*service, info);
    f.peer.release();
    EXPECT_EQ(a.message, QStringLiteral("Connection failed: HTTP transfer stalled"));
    // The 2048 bytes sent before the stall stay on disk.
    EXPECT_EQ(QFileInfo(service->packagePath(info)).size(), 2048);
}

TEST_F(AppUpdateServiceTest, LowSpaceAndOtherBuildsPackages) {
    const QByteArray data = packageBytes(50 * 1024);
    f.setManifest(f.offer(QStringLiteral("p.deb"), data));
    f.peer.putFile(QStringLiteral("p.deb"), data);
    {
        // One byte below the package plus 200 MiB: 51200 + 209715200 - 1 = 209766399.
        auto cramped = f.service(f.options(data.size() + 209715200 - 1));
        const AppUpdateInfo info = await(cramped->check());
        const Attempt a = download(*cramped, info);
        EXPECT_EQ(a.code, QStringLiteral("other"));
        EXPECT_TRUE(a.message.startsWith(QStringLiteral("Bad state: 磁盘空间不足"))) << a.message.toStdString();
        // The space is checked before the package is asked for.
        EXPECT_EQ(f.peer.fileRequests(), 0);
    }
    const QString dir = f.options().updatesDir;
    QDir().mkpath(dir);
    // The first two are packages of other builds and must go. The third has the right name but no
    // package ending, and the fourth a package ending but a foreign name, so both stay.
    for (const char* name :
         {"velmora_update_99.deb", "velmora_update_7.AppImage", "velmora_update_7.txt", "notes.deb"}) {
        writeFile(dir + QLatin1Char('/') + QLatin1String(name), "old");
    }
    auto service = f.service();
    const AppUpdateInfo info = await(service->check());
    const Attempt a = download(*service, info);
    ASSERT_EQ(a.code, QString()) << a.message.toStdString();
    QStringList left = QDir(dir).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{QStringLiteral("notes.deb"), QStringLiteral("velmora_update_101.deb"),
                                 QStringLiteral("velmora_update_7.txt")}));
}

TEST_F(AppUpdateServiceTest, TheSpeedComesOnlyOnceAWindowOfFourHundredMillisecondsHasClosed) {
    const QByteArray data = packageBytes(1024 * 1024 + 17);
    f.setManifest(f.offer(QStringLiteral("p.deb"), data));
    f.peer.putFile(QStringLiteral("p.deb"), data);
    AppUpdateOptions options = f.options();
    // Shared, so that copies of the clock function made along with the options all advance the
    // same counter.
    auto now = std::make_shared<qint64>(0);
    // Every look at the clock moves it on by 150 ms: the first window closes at the third chunk (450 ms).
    options.clockMs = [now] {
        // Gives the time before the step, so the first look reads 0 and the next ones 150, 300 and
        // 450.
        const qint64 t = *now;
        *now += 150;
        return t;
    };
    auto service = f.service(options);
    const AppUpdateInfo info = await(service->check());
    const Attempt a = download(*service, info);
    ASSERT_EQ(a.code, QString()) << a.message.toStdString();
    // The chunks, and the final report of the whole package.
    ASSERT_GE(a.progress.size(), 5u);
    EXPECT_FALSE(a.progress[0].speed);
    EXPECT_FALSE(a.progress[1].speed);
    ASSERT_TRUE(a.progress[2].speed);
    // The window opened at 0 ms with no bytes, so all bytes received so far fall into it. Divided
    // by 450 ms, the factor 1000 turns the result into bytes per second.
    EXPECT_DOUBLE_EQ(*a.progress[2].speed, double(a.progress[2].received) * 1000.0 / 450.0);
    for (size_t i = 1; i < a.progress.size(); ++i) {
        EXPECT_GE(a.progress[i].fraction, a.progress[i - 1].fraction);
        // The total is the package's full size from the first report on, not the length of what is
        // still to come.
        EXPECT_EQ(a.progress[i].total, data.size());
    }
    EXPECT_EQ(a.progress.back().fraction, 1.0);
}

TEST(AppUpdateRules, VersionsCompareNumberByNumber) {
    struct Case {
        const char* remote;
        const char* local;
        bool newer;
    };
    // A leading "v" is dropped and missing numbers count as 0, so v2.0 equals 2.0.0, and an empty
    // version equals 0. The part "x" is left out and not read as 0: 1.x.2 becomes 1.2, which is
    // above 1.1, whereas 1.0.2 would be below it.
    for (const Case& c : {Case{"1.4.10", "1.4.9", true}, Case{"1.4.9", "1.4.10", false}, Case{"v2.0", "2.0.0", false},
                          Case{"2.0.1", "v2.0", true}, Case{"", "0", false}, Case{"1.x.2", "1.1", true}}) {
        EXPECT_EQ(AppUpdateService::isNewerVersion(QLatin1String(c.remote), QLatin1String(c.local)), c.newer)
            << c.remote << " vs " << c.local;
    }
    const QString base = QStringLiteral("https://cloud.example");
    // Blanks are trimmed, and one slash joins base and path whether or not the path brings its
    // own.
    EXPECT_EQ(AppUpdateService::absoluteUrl(QStringLiteral(" /a.deb "), base),
              QStringLiteral("https://cloud.example/a.deb"));
    EXPECT_EQ(AppUpdateService::absoluteUrl(QStringLiteral("a.deb"), base),
              QStringLiteral("https://cloud.example/a.deb"));
    // A full address comes back unchanged, even with another host. Refusing a foreign host is left
    // to check(), as the manifest table shows.
    EXPECT_EQ(AppUpdateService::absoluteUrl(QStringLiteral("http://x/a.deb"), base), QStringLiteral("http://x/a.deb"));
}

}  // namespace
}  // namespace virel::test
