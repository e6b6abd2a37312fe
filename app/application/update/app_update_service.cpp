/*
 * Reads a version manifest, downloads the offered package with resume and a digest check, and
 * passes the file on to a handoff object. check produces the AppUpdateInfo whose ok flag
 * downloadAndInstall demands; that method prepares the folder, judges any file already there and
 * calls downloadResumable unless the package is complete. Disk work of a download goes as jobs to
 * one file worker, in order, while the coroutines wait for each result they need. A QPointer tells
 * them after a wait whether the service still exists.
 */
#include "app/application/update/app_update_service.h"

#include "app/application/update/update_package_digest.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/http/cloud_endpoints.h"
#include "app/core/http/secure_http_errors.h"
#include "app/core/io/app_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace virel {
namespace {

// The most that is read from the reply and written in one job, 262144 bytes. The reply's own
// buffer is four times this, 1 MiB.
constexpr qint64 kChunkBytes = 256 * 1024;

// The message is for the user, the code for the program: downloadResumable decides by the code
// whether the file on disk is kept.
VirelException coded(const char* message, const char* code) {
    return VirelException(QString::fromUtf8(message), QString::fromLatin1(code));
}

// A JSON number truncated to an integer; absent: 0. Present and not a number: a format error.
qint64 integerField(const QJsonObject& manifest, const QString& key) {
    const QJsonValue value = manifest.value(key);
    if (value.isUndefined() || value.isNull()) return 0;
    if (!value.isDouble()) throw FormatError(key + QStringLiteral(" must be a number"));
    // Cuts towards zero: 12.9 becomes 12 and -12.9 becomes -12.
    const double n = std::trunc(value.toDouble());
    // Far beyond any size or build: kept out of the integer's range, where the conversion would be undefined.
    if (n >= 9.0e18) return std::numeric_limits<qint64>::max();
    if (n <= -9.0e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(n);
}

// The manifest's error field may be of any JSON type, and check needs a text for its exception:
// 503 gives "503", and an object gives its compact JSON.
QString valueText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble());
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// Resumes once the reply has news: its head, a chunk of body, its end, or its deletion.
QCoro::Task<void> replyNews(QNetworkReply* reply) {
    // Signals sent before this call are not seen, so callers first test whether the reply is
    // finished or has bytes, and wait only if not. Several of the four signals may arrive for one
    // wait; the test in settle lets just the first finish the promise.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto settle = [promise] {
        if (!promise->future().isFinished()) promise->finish();
    };
    QList<QMetaObject::Connection> connections{
        QObject::connect(reply, &QNetworkReply::metaDataChanged, settle),
        QObject::connect(reply, &QIODevice::readyRead, settle),
        QObject::connect(reply, &QNetworkReply::finished, settle),
        QObject::connect(reply, &QObject::destroyed, settle),
    };
    QFuture<void> news = promise->future();
    co_await news;
    // Each wait makes four connections. Left in place they would pile up on the reply over a long
    // download.
    for (const auto& c : connections) QObject::disconnect(c);
}

// The package type that a path ends with, or empty.
QString knownPackageExtension(const QString& path) {
    // The match is case-sensitive and gives the whole ending: "app.tar.gz" yields ".tar.gz",
    // "app.appimage" yields nothing.
    for (const char* ext : {".tar.gz", ".deb", ".rpm", ".AppImage"}) {
        if (path.endsWith(QLatin1String(ext))) return QString::fromLatin1(ext);
    }
    return {};
}

// The package file while it is written: touched only by jobs on the service's file worker.
struct PackageWriter {
    // File and hash are fed the same bytes in the same order, so the digest is ready at the end
    // without reading the package again.
    QFile file;
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

// What a file was found to be before a download.
enum class ExistingPackage { none, complete, partial };

}  // namespace

AppUpdateService::AppUpdateService(std::unique_ptr<SecureHttpClient> client, AppUpdateOptions options, QObject* parent)
    : QObject(parent),
      client_(std::move(client)),
      options_(std::move(options)),
      files_(QStringLiteral("update files")) {
    if (!options_.freeSpace) options_.freeSpace = systemFreeSpaceProbe();
    // QElapsedTimer measures elapsed time, not the time of day, so setting the system clock does
    // not distort the speed. The shared pointer keeps the timer alive in every copy of the
    // function.
    if (!options_.clockMs) {
        auto steady = std::make_shared<QElapsedTimer>();
        steady->start();
        options_.clockMs = [steady] { return steady->elapsed(); };
    }
}

AppUpdateService::~AppUpdateService() = default;

// Compares runs of digits as numbers, from left to right, with missing places as 0: "1.10" is
// newer than "1.9" because 10 > 9, and "1.2.0" equals "1.2", which gives false. A run too long for
// 64 bits counts as 0.
bool AppUpdateService::isNewerVersion(const QString& remote, const QString& local) {
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]+"));
    const auto numbers = [](const QString& text) {
        QList<qint64> list;
        for (const QString& piece : text.split(nonDigits, Qt::SkipEmptyParts)) list.append(piece.toLongLong());
        return list;
    };
    const QList<qint64> r = numbers(remote), l = numbers(local);
    for (qsizetype i = 0; i < std::max(r.size(), l.size()); ++i) {
        const qint64 a = i < r.size() ? r[i] : 0, b = i < l.size() ? l[i] : 0;
        if (a != b) return a > b;
    }
    return false;
}

// A relative address is joined to the base with one slash: "dl/app.deb" and "/dl/app.deb" give the
// same result. The end of the base is not looked at, so it has to come without a slash. An empty
// address becomes the base and a slash, which check then refuses for want of a package type.
QString AppUpdateService::absoluteUrl(const QString& url, const QString& cloudBase) {
    const QString u = url.trimmed();
    if (u.startsWith(QLatin1String("http://")) || u.startsWith(QLatin1String("https://"))) return u;
    return u.startsWith(QLatin1Char('/')) ? cloudBase + u : cloudBase + QLatin1Char('/') + u;
}

// Only the path counts, so a query after the name does not hide the type: "app.deb?x=1" still
// gives ".deb".
QString AppUpdateService::packageExtension(const QString& url) { return knownPackageExtension(QUrl(url).path()); }

// Named by build and type alone: build 42 as .deb is velmora_update_42.deb. The same build always
// meets its earlier partial file, and the pruning in downloadAndInstall relies on this prefix.
QString AppUpdateService::packagePath(const AppUpdateInfo& info) const {
    return options_.updatesDir + QStringLiteral("/velmora_update_") + QString::number(info.build) +
           packageExtension(info.url);
}

// An answer that is too large, empty or not an object comes back as an object with just an error
// field, so check handles it like an error sent by the server. Invalid UTF-8 or JSON throws a
// FormatError instead.
QCoro::Task<QJsonObject> AppUpdateService::getJson(QUrl url) {
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    const HttpLimits limits{.maxBodyBytes = kMaxManifestBytes, .headTimeout = options_.manifestHeadTimeout};
    HttpResponse response;
    try {
        QCoro::Task<HttpResponse> fetching = client_->fetch(std::move(request), "GET", {}, limits);
        response = co_await std::move(fetching);
    } catch (const ResponseTooLargeError&) {
        co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("response_too_large")}};
    }
    // The decoder reports invalid bytes through hasError, where QString::fromUtf8 would quietly
    // replace them.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(response.body);
    if (utf8.hasError()) throw FormatError(QStringLiteral("Malformed UTF-8 in the update manifest"));
    // Tested ahead of the parser, which would turn an empty body into a format error.
    if (response.body.isEmpty()) co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("empty_response")}};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) throw FormatError(parseError.errorString());
    if (!document.isObject()) co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("bad_response")}};
    QJsonObject manifest = document.object();
    // Redirects are not followed, so a 3xx is as much a failed answer as a 4xx or 5xx.
    const bool failed = response.status < 200 || response.status >= 300;
    const QJsonValue error = manifest.value(QStringLiteral("error"));
    // An error the server named itself is kept: a 404 with {"error":"gone"} stays "gone", a 404
    // with {} becomes http_404.
    if (failed && (error.isUndefined() || error.isNull())) {
        manifest.insert(QStringLiteral("error"), QStringLiteral("http_") + QString::number(response.status));
    }
    co_return manifest;
}

QCoro::Task<AppUpdateInfo> AppUpdateService::check() {
    QPointer<AppUpdateService> self(this);
    const QUrl url(options_.cloudBase + QStringLiteral("/v1/app/version?platform=linux"));
    QCoro::Task<QJsonObject> getting = getJson(url);
    const QJsonObject manifest = co_await std::move(getting);
    if (!self) throw StateError(QStringLiteral("update service closed"));

    const QJsonValue error = manifest.value(QStringLiteral("error"));
    // An error field ends the check even with a 200 status.
    if (!error.isUndefined() && !error.isNull()) {
        throw VirelException(valueText(error), QStringLiteral("update_check_failed"));
    }
    AppUpdateInfo info;
    // A missing or non-text field here reads as an empty string, whereas integerField throws for a
    // build or size that is not a number.
    info.version = manifest.value(QStringLiteral("version")).toString();
    info.build = integerField(manifest, QStringLiteral("build"));
    info.url = absoluteUrl(manifest.value(QStringLiteral("url")).toString(), options_.cloudBase);
    // The computed digests are lower-case hexadecimal, so the text is brought to that form before
    // it is checked and compared.
    info.sha256 = manifest.value(QStringLiteral("sha256")).toString().trimmed().toLower();
    info.size = integerField(manifest, QStringLiteral("size"));
    info.notes = manifest.value(QStringLiteral("notes")).toString();
    info.currentVersion = options_.currentVersion;
    bool parsed = false;
    info.currentBuild = options_.currentBuild.trimmed().toLongLong(&parsed);
    // With an unreadable running build, any offered build above 0 counts as newer.
    if (!parsed) info.currentBuild = 0;
    // toBool is true only for a real JSON true; "available": 1 or "true" leaves ok false. The size
    // limits also keep a clamped value from integerField from passing.
    info.ok = manifest.value(QStringLiteral("available")).toBool() && isSha256Hex(info.sha256) &&
              CloudEndpoints::isAllowedUpdateUrl(info.url, options_.cloudBase) && info.size > 0 &&
              info.size <= kMaxPackageBytes && !packageExtension(info.url).isEmpty();
    info.force = info.ok && manifest.value(QStringLiteral("force")).toBool();
    // The build decides and the version only breaks a tie: against build 50 with "2.0", build 50
    // with "2.1" is an update, build 49 with "3.0" is not.
    info.hasUpdate = info.ok && (info.build > info.currentBuild || (info.build == info.currentBuild &&
                                                                    isNewerVersion(info.version, info.currentVersion)));
    co_return info;
}

// Runs before any disk or network work, since a caller can pass an info that did not come from
// check. Cleartext addresses pass only if CloudEndpoints admits them.
void AppUpdateService::assertSafePackage(const AppUpdateInfo& info) const {
    if (!info.ok) throw coded("安装包不可用", "package_missing");
    if (info.url.startsWith(QLatin1String("http://")) && !CloudEndpoints::isAllowedCleartextUrl(info.url)) {
        throw coded("更新地址必须 HTTPS", "insecure_update_url");
    }
}

// Looks at ok but not at hasUpdate, so whether to update is the caller's decision. It reports
// failure by exception, and returns after the handoff has finished.
QCoro::Task<void> AppUpdateService::downloadAndInstall(AppUpdateInfo info, std::function<bool()> isCancelled,
                                                       UpdateProgress onProgress,
                                                       std::shared_ptr<CancelSource> cancelNow) {
    assertSafePackage(info);
    QPointer<AppUpdateService> self(this);
    const QString file = packagePath(info);
    const QString dir = options_.updatesDir;

    // The folder is the user's alone: in a shared temporary folder another account could plant the file, or a
    // link that the download would write through.
    auto makeDir = [dir] { ensureOwnerOnlyDir(dir); };
    QFuture<void> making = files_.submit(std::move(makeDir));
    co_await making;
    if (!self) throw StateError(QStringLiteral("update service closed"));
    // Asks for room for the full package, because it is not yet known how much of it is already on
    // disk.
    QCoro::Task<void> space = DiskSpace::assertWritable(file, info.size + kSpaceReserve, options_.freeSpace);
    co_await std::move(space);
    if (!self) throw StateError(QStringLiteral("update service closed"));

    // Other builds' packages go; queued before the look at this one, never touching it, and not awaited.
    auto prune = [dir, name = QFileInfo(file).fileName()] {
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            const QString n = entry.fileName();
            // With velmora_update_42.deb wanted, velmora_update_41.deb and velmora_update_42.rpm
            // go, while velmora_update_41.txt, links and files with another prefix stay.
            if (!n.startsWith(QLatin1String("velmora_update_")) || n == name || entry.isSymLink() ||
                knownPackageExtension(n).isEmpty()) {
                continue;
            }
            QFile::remove(entry.absoluteFilePath());
        }
    };
    files_.submit(std::move(prune));

    // Resume from a partial file; reuse a complete one that verifies; anything else starts over.
    auto inspect = [file, size = info.size, sha256 = info.sha256]() -> std::pair<ExistingPackage, qint64> {
        const QFileInfo existing(file);
        if (!existing.exists()) return {ExistingPackage::none, 0};
        if (!existing.isFile() || existing.isSymLink()) {
            // Removing a link deletes the link itself, not the file it points to.
            QFile::remove(file);
            return {ExistingPackage::none, 0};
        }
        const qint64 length = existing.size();
        // For a size of 1000: a file of 1000 bytes with the right digest is complete, one of 400
        // is resumed at 400, and one of 1200, or of 1000 with another digest, is deleted. The
        // length is compared first, so only a full-size file is read through for its digest.
        if (length == size && sha256Matches(file, sha256)) return {ExistingPackage::complete, length};
        if (length < size) return {ExistingPackage::partial, length};
        QFile::remove(file);
        return {ExistingPackage::none, 0};
    };
    QFuture<std::pair<ExistingPackage, qint64>> inspecting = files_.submit(std::move(inspect));
    const auto [existing, length] = co_await inspecting;
    if (!self) throw StateError(QStringLiteral("update service closed"));

    if (existing != ExistingPackage::complete) {
        QCoro::Task<void> downloading = downloadResumable(existing == ExistingPackage::partial ? length : 0, file,
                                                          isCancelled, onProgress, info, cancelNow);
        co_await std::move(downloading);
        if (!self) throw StateError(QStringLiteral("update service closed"));
    }
    // Also sent for a reused file, which had no progress before. After a real download the
    // callback sees 1.0 a second time, now without a speed.
    if (onProgress) onProgress(1.0, info.size, info.size, std::nullopt);
    // By now the digest has been matched, either by the look at the existing file or at the end of
    // the download.
    QCoro::Task<void> handing = options_.handoff->handOff(file, info);
    co_await std::move(handing);
}

// Fetches the package from byte start to its end and returns only if length and digest match. On
// failure the file is deleted when its content is wrong, and otherwise left for a later resume.
QCoro::Task<void> AppUpdateService::downloadResumable(qint64 start, QString file, std::function<bool()> isCancelled,
                                                      UpdateProgress onProgress, AppUpdateInfo info,
                                                      std::shared_ptr<CancelSource> cancelNow) {
    QPointer<AppUpdateService> self(this);
    QNetworkRequest request{QUrl(info.url)};
    request.setRawHeader("accept", "*/*");
    // Offsets, size and digest all refer to the package's own bytes; a compressed transfer would
    // count different ones.
    request.setRawHeader("accept-encoding", "identity");
    if (start > 0) request.setRawHeader("range", "bytes=" + QByteArray::number(start) + "-");
    const HttpLimits limits{.headTimeout = options_.downloadHeadTimeout, .idleTimeout = options_.downloadIdleTimeout};
    QCoro::Task<QNetworkReply*> starting = client_->start(std::move(request), "GET", {}, limits);
    const QPointer<QNetworkReply> reply = co_await std::move(starting);
    // Covers each way out, exceptions included. The QPointer matters because the reply can be
    // deleted during any of the waits.
    const auto cleanup = qScopeGuard([reply] {
        if (reply) reply->deleteLater();
    });
    // Qt reads ahead only this far while a chunk is being written.
    reply->setReadBufferSize(4 * kChunkBytes);
    if (cancelNow) {
        QObject::connect(cancelNow.get(), &CancelSource::cancelled, reply, [reply] {
            if (reply) SecureHttpClient::cancel(reply);
        });
        // A cancel that came before the connection was made sends no further signal, so the state
        // is asked once after connecting.
        if (cancelNow->isCancelled()) SecureHttpClient::cancel(reply);
    }
    const auto gone = [&] { return !self || !reply; };
    // The finished test ends the wait for a reply that fails before it has a status.
    while (!gone() && !reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        QCoro::Task<void> waiting = replyNews(reply);
        co_await std::move(waiting);
    }
    if (gone()) throw StateError(QStringLiteral("update service closed"));
    // Without a status the connection itself failed; the recorded cause is preferred to the
    // reply's general error text.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        if (auto failure = SecureHttpClient::transportFailure(reply)) std::rethrow_exception(failure);
        throw ConnectionError(reply->errorString());
    }
    // A connection that broke off after the head still hands over the bytes that came: they are kept below
    // before its failure is raised.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Redirects are not followed: a 3xx would otherwise be written over the partial file.
    if (status >= 300 || status < 200) {
        // Thrown before the file is opened, so a partial file survives a refused request
        // unchanged.
        throw VirelException(QStringLiteral("下载失败 (%1)").arg(status), QStringLiteral("download_failed"));
    }
    // A server may ignore the range and send everything with a 200. With start at 400, a 206
    // appends from 400, while a 200 truncates the file and counts from 0; appending in that case
    // would leave the first 400 bytes in twice.
    const bool append = status == 206 && start > 0;
    qint64 received = append ? start : 0;

    // Shared with every job, so file and hash outlive this coroutine if a job is still queued.
    auto writer = std::make_shared<PackageWriter>();
    auto open = [writer, file, append, start] {
        writer->file.setFileName(file);
        if (append) {
            // The digest covers the part already on disk, read back once.
            if (!writer->file.open(QIODevice::ReadOnly)) throw StateError(QStringLiteral("cannot read ") + file);
            QByteArray head = writer->file.read(start);
            // Fewer bytes than expected means the file has shrunk since it was inspected, and the
            // new data would no longer join on at the requested offset.
            if (head.size() != start) throw StateError(QStringLiteral("cannot read ") + file);
            writer->hash.addData(head);
            writer->file.close();
        }
        const QIODevice::OpenMode mode =
            append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!writer->file.open(mode)) throw StateError(QStringLiteral("cannot write ") + file);
        writer->file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    QFuture<void> opening = files_.submit(std::move(open));
    co_await opening;

    // The closing job must be awaited, which a catch handler does not allow, so the failure and
    // its code are kept until after the handlers.
    std::exception_ptr failure;
    std::optional<QString> code;
    try {
        const qint64 began = options_.clockMs();
        qint64 windowStart = 0, windowBytes = 0;
        std::optional<double> speed;
        for (;;) {
            if (gone()) throw StateError(QStringLiteral("update service closed"));
            // Bytes are looked for before the end of the reply: a finished reply can still hold
            // unread data, and testing the end first would lose it.
            if (reply->bytesAvailable() == 0) {
                if (reply->isFinished()) break;
                QCoro::Task<void> waiting = replyNews(reply);
                co_await std::move(waiting);
                continue;
            }
            const QByteArray chunk = reply->read(kChunkBytes);
            // Asked once per chunk, before the write, so a chunk that arrives after the cancel is
            // dropped.
            if (isCancelled && isCancelled()) throw cancelledError();
            // Tested before the write, so the file never grows beyond the announced size: with 900
            // of 1000 bytes received, a chunk of 150 is refused.
            if (received + chunk.size() > info.size) throw coded("下载大小异常", "size_mismatch");
            auto write = [writer, chunk] {
                if (writer->file.write(chunk) != chunk.size()) {
                    throw StateError(QStringLiteral("cannot write ") + writer->file.fileName());
                }
                writer->hash.addData(chunk);
            };
            QFuture<void> writing = files_.submit(std::move(write));
            // Waiting for each write keeps one chunk in hand at a time; if the disk is slow, the
            // reply's bounded buffer fills up instead of memory.
            co_await writing;
            if (gone()) throw StateError(QStringLiteral("update service closed"));
            windowBytes += chunk.size();
            const qint64 now = options_.clockMs() - began;
            // Speed is bytes per second over the last full window: 524288 bytes in 2000 ms give
            // 262144. It is empty until the first window ends, and then repeated until the next
            // one does.
            if (now - windowStart >= kSpeedWindowMs) {
                speed = double(windowBytes) * 1000.0 / double(now - windowStart);
                windowStart = now;
                windowBytes = 0;
            }
            received += chunk.size();
            if (onProgress && self) {
                onProgress(std::clamp(double(received) / double(info.size), 0.0, 1.0), received, info.size, speed);
            }
        }
        if (gone()) throw StateError(QStringLiteral("update service closed"));
        // Checked only after the loop has written everything that arrived, so a broken connection
        // still leaves a longer file to resume from.
        if (auto transport = SecureHttpClient::transportFailure(reply)) std::rethrow_exception(transport);
        auto finish = [writer] {
            // QFile buffers its writes; flushing first brings a late write error to light, which
            // close would not return.
            if (!writer->file.flush()) throw StateError(QStringLiteral("cannot write ") + writer->file.fileName());
            writer->file.close();
            return QString::fromLatin1(writer->hash.result().toHex());
        };
        QFuture<QString> finishing = files_.submit(std::move(finish));
        const QString digest = co_await finishing;
        // Reached when the reply ended without a transport failure but brought too few bytes, for
        // example 900 of 1000.
        if (received != info.size) throw coded("下载不完整", "incomplete");
        if (digest != info.sha256.toLower()) throw coded("校验失败，已删除损坏包", "sha256_mismatch");
    } catch (const VirelException& e) {
        failure = std::current_exception();
        // The code is what the discard decision below needs; an exception of any other type leaves
        // it empty.
        code = e.code();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // A service gone with its worker leaves the file to close when the last job lets go of it.
    if (!self) std::rethrow_exception(failure);
    // These three mean that the content does not fit the manifest, so resuming from it would be of
    // no use. A failure with another code or none, such as a write error, keeps the file.
    const bool discard = code && (*code == QLatin1String("size_mismatch") || *code == QLatin1String("incomplete") ||
                                  *code == QLatin1String("sha256_mismatch"));
    // Goes through the same worker, so it runs after any write still queued, and closes the file
    // before removing it.
    auto closeFile = [writer, discard] {
        writer->file.close();
        if (discard) QFile::remove(writer->file.fileName());
    };
    QFuture<void> closing = files_.submit(std::move(closeFile));
    try {
        co_await closing;
    } catch (...) {  // the original failure is what the caller needs to see
    }
    std::rethrow_exception(failure);
}

}  // namespace virel
