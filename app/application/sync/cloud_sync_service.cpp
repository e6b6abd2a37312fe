/*
 * Moves an encrypted copy of the vault between the local database and one server address. A push
 * exports the tables through a temporary file, joins that text with the vault row and sends both
 * by PUT. Fetching and applying are separate steps: the caller takes the answer of a GET, hands it
 * to applyPull with a way to find its key, and the text goes through a temporary file into the
 * backup import. Once the service is disposed, a new pull, push or apply fails at its start.
 */
#include "app/application/sync/cloud_sync_service.h"

#include "app/application/backup/vault_meta_json.h"
#include "app/core/async/cpu_pool.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/http/secure_http.h"
#include "app/core/http/secure_http_errors.h"
#include "app/core/paths/disk_space.h"
#include "virel_crypto/src/crypto_errors.h"

#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace virel {
namespace {

using Json = nlohmann::ordered_json;

const QString kSignInFirst = QStringLiteral("请先登录云端账号");

// The result of the removal is ignored, so cleaning up after a step that failed before it created
// the file is no error. The path is copied into the job, which may run after the caller's string
// is gone.
QFuture<void> removeFile(const QString& path) {
    return runOnPool([path] { QFile::remove(path); });
}

// An empty body becomes an empty object, so the status alone decides. This runs before request
// looks at the status: a 500 with an empty body ends as http_500, one with a body that is not JSON
// as a FormatError.
Json parseAnswer(const QByteArray& body) {
    if (body.isEmpty()) return Json::object();
    Json answer;
    try {
        answer = Json::parse(body.constData(), body.constData() + body.size());
    } catch (const Json::parse_error& e) {
        throw FormatError(QString::fromStdString(e.what()));
    }
    if (!answer.is_object()) throw crypto::TypeError("sync answer is not a JSON object");
    return answer;
}

}  // namespace

CloudSyncService::CloudSyncService(std::shared_ptr<VirelDatabase> database,
                                   std::shared_ptr<VaultRepository> vaultRepository,
                                   std::unique_ptr<SecureHttpClient> http, HttpLimits limits)
    : database_(std::move(database)),
      vaultRepository_(std::move(vaultRepository)),
      http_(http ? std::move(http) : SecureHttp::create()),
      limits_(limits) {
    // Runs for each new service, with a passed-in client as well as with the default one, so
    // construction can fail here.
    SecureHttp::assertCloudTransportSafe();
}

CloudSyncService::~CloudSyncService() = default;

HttpLimits CloudSyncService::defaultLimits() {
    HttpLimits limits;
    limits.maxBodyBytes = kMaxAnswerBytes;
    limits.headTimeout = kHeadTimeout;
    limits.idleTimeout = kHeadTimeout;
    return limits;
}

// Guards the start of a call, not the work already waiting. A push meets it twice, since request
// asks again: a service disposed during the export sends nothing.
void CloudSyncService::assertAlive() const {
    if (disposed_) throw StateError(QStringLiteral("sync_disposed"));
}

// Releasing leaves http_ null, so the destructor does not delete the client a second time, and
// request must call assertAlive before it reads the pointer.
void CloudSyncService::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // A request still running keeps the client until its reply has finished with it.
    if (http_) http_.release()->deleteLater();
}

// The fresh UUID keeps overlapping pushes and pulls apart; with one shared name, one call would
// overwrite or remove the file of another.
QString CloudSyncService::tempFile(const QString& name) {
    return QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('_') +
           QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".virelbak");
}

// Throws for every failed status except 409, which comes back as a normal answer. A 409 with
// {"revision":7} returns {"revision":7,"error":"revision_conflict"}, so callers have to look at
// the error field as well as catch exceptions.
QCoro::Task<Json> CloudSyncService::request(CloudAccount account, QByteArray method, std::optional<Json> json) {
    assertAlive();
    // The token and the whole vault go out: never over plain HTTP, whatever the build's pins.
    const QUrl url(account.baseUrl + QStringLiteral("/v1/sync"));
    // QUrl gives the scheme in lower case, so capitals in the address do no harm. An empty base
    // address leaves just "/v1/sync", which has no scheme and is refused here, before the token is
    // put in a header.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        throw StateError(QStringLiteral("insecure_sync_url"));
    }
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    request.setRawHeader("authorization", "Bearer " + account.token.toUtf8());
    QByteArray body;
    if (json) {
        request.setRawHeader("content-type", "application/json");
        const std::string text = json->dump();
        body = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }
    QPointer<SecureHttpClient> http = http_.get();
    QCoro::Task<HttpResponse> fetching = http->fetch(request, method, body, limits_);
    HttpResponse response;
    bool tooLarge = false;
    try {
        response = co_await std::move(fetching);
    } catch (const ResponseTooLargeError&) {
        tooLarge = true;
    }
    if (tooLarge) throw StateError(QStringLiteral("sync_response_too_large"));

    Json answer = parseAnswer(response.body);
    if (response.status == 409) {
        answer["error"] = "revision_conflict";
        co_return answer;
    }
    // Only a 2xx is an answer: a redirect (never followed) or any other status fails, so a push can never be
    // reported as stored when it was not.
    if (response.status < 200 || response.status > 299) {
        // The server's own error text wins over the status, provided it is a non-empty string: a
        // 500 with {"error":"quota"} throws "quota", while {"error":""} or a numeric error gives
        // http_500.
        const auto error = answer.find("error");
        if (error != answer.end() && error->is_string() && !error->get_ref<const std::string&>().empty()) {
            throw StateError(QString::fromStdString(error->get<std::string>()));
        }
        throw StateError(QStringLiteral("http_") + QString::number(response.status));
    }
    co_return answer;
}

// Returns the answer as parsed, without looking at its fields; hasRemoteData and applyPull each
// make their own checks.
QCoro::Task<Json> CloudSyncService::pull(CloudAccount account) {
    assertAlive();
    if (!account.signedIn()) throw StateError(kSignInFirst);
    QCoro::Task<Json> getting = request(std::move(account), "GET", std::nullopt);
    Json answer = co_await std::move(getting);
    co_return answer;
}

// Fetches the complete answer to decide, so it costs as much as a pull, and a failed request
// throws instead of giving false. An answer with vaultMetaJson but no tablesPayloadJson counts as
// no data.
QCoro::Task<bool> CloudSyncService::hasRemoteData(CloudAccount account) {
    assertAlive();
    if (!account.signedIn()) co_return false;
    QCoro::Task<Json> pulling = pull(std::move(account));
    const Json answer = co_await std::move(pulling);
    const auto empty = answer.find("empty");
    if (empty != answer.end() && empty->is_boolean() && empty->get<bool>()) co_return false;
    const auto meta = answer.find("vaultMetaJson");
    const auto tables = answer.find("tablesPayloadJson");
    co_return meta != answer.end() && meta->is_string() && tables != answer.end() && tables->is_string();
}

// Works from copies of the shared pointers and the cipher box taken before the first wait, so an
// export under way can finish after the service is deleted. Without a vault row there is nothing
// to describe the tables' key, and it stops before a file is made.
QCoro::Task<SyncPushPayload> CloudSyncService::buildPushPayload(BackupKey dataKey) {
    const std::shared_ptr<VirelDatabase> database = database_;
    const std::shared_ptr<VaultRepository> repository = vaultRepository_;
    const crypto::AesGcmBox box = box_;
    const std::optional<VaultMetaRecord> meta = co_await repository->loadMeta();
    if (!meta) throw StateError(QStringLiteral("no_vault"));
    SyncPushPayload payload;
    payload.vaultMetaJson = QString::fromStdString(vaultMetaToJson(*meta).dump());

    const QString path = tempFile(QStringLiteral("virel_sync_out"));
    // C++ does not allow co_await in a catch handler, and the file has to be removed by an awaited
    // job. The failure is therefore kept, the file removed, and only then is the failure raised
    // again.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> space = DiskSpace::assertWritable(path);
        co_await std::move(space);
        EncryptedBackup backup(database, box);
        QCoro::Task<void> exporting = backup.exportTo(path, dataKey);
        co_await std::move(exporting);
        QFuture<QString> reading = runOnPool([path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw StateError(QStringLiteral("无法读取备份文件：") + file.errorString());
            }
            return QString::fromUtf8(file.read(kBackupLimit + 1));
        });
        payload.tablesPayloadJson = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    QFuture<void> removing = removeFile(path);
    co_await removing;
    if (failure) std::rethrow_exception(failure);
    co_return payload;
}

// Without expectedRevision the field is left out, so the request names no revision to compare
// with. A conflict does not throw: it is found in the returned answer's error field.
QCoro::Task<Json> CloudSyncService::push(BackupKey dataKey, std::optional<qint64> expectedRevision,
                                         CloudAccount account) {
    assertAlive();
    if (!account.signedIn()) throw StateError(kSignInFirst);
    QPointer<CloudSyncService> self(this);
    QCoro::Task<SyncPushPayload> building = buildPushPayload(std::move(dataKey));
    const SyncPushPayload payload = co_await std::move(building);
    // The export may outlast the service, and the next step calls a member function. A service
    // that still exists but is disposed gets past this line and is stopped in request.
    if (!self) throw StateError(QStringLiteral("sync_disposed"));
    // Both parts travel as strings, not as nested objects. The vault row is already JSON text and
    // is escaped once more when request dumps the body, which is why applyPull has to parse it a
    // second time.
    Json body = Json::object();
    body["vaultMetaJson"] = payload.vaultMetaJson.toStdString();
    body["tablesPayloadJson"] = payload.tablesPayloadJson.toStdString();
    if (expectedRevision) body["expectedRevision"] = *expectedRevision;
    QCoro::Task<Json> putting = request(std::move(account), "PUT", std::move(body));
    Json answer = co_await std::move(putting);
    co_return answer;
}

// Makes no request. The fields are checked and the key is resolved before the temporary file is
// written, so an incomplete answer or a failing resolver ends the call before the import and
// leaves no file behind.
QCoro::Task<SyncPullResult> CloudSyncService::applyPull(bool merge, Json remote, SyncKeyResolver keyResolver,
                                                        BackupKey localKey) {
    assertAlive();
    const std::shared_ptr<VirelDatabase> database = database_;
    const std::shared_ptr<VaultRepository> repository = vaultRepository_;
    const crypto::AesGcmBox box = box_;
    const auto empty = remote.find("empty");
    // An empty server leaves the local vault as it is, so no relock is asked for.
    if (empty != remote.end() && empty->is_boolean() && empty->get<bool>()) co_return SyncPullResult{false};

    const auto text = [&remote](const char* key) {
        const auto it = remote.find(key);
        if (it == remote.end() || it->is_null()) throw StateError(QStringLiteral("incomplete_sync"));
        if (!it->is_string()) throw crypto::TypeError(std::string("sync field ") + key + " is not a text");
        return it->get<std::string>();
    };
    const std::string metaText = text("vaultMetaJson");
    const QString tablesText = QString::fromStdString(text("tablesPayloadJson"));
    Json metaJson;
    try {
        metaJson = Json::parse(metaText);
    } catch (const Json::parse_error& e) {
        throw FormatError(QString::fromStdString(e.what()));
    }
    const VaultMetaRecord record = vaultMetaFromJson(metaJson);

    // Asked before the import, which puts the pulled vault row in place; afterwards the answer
    // could no longer tell a first pull from a replacement.
    const bool existed = co_await repository->exists();
    // The resolver gets its own copy of the pulled row, because the same record is needed again
    // for the import. The key must open the pulled data; the local vault's key is passed
    // separately as localKey.
    QCoro::Task<BackupKey> resolving = keyResolver(record);
    const BackupKey key = co_await std::move(resolving);

    const QString path = tempFile(QStringLiteral("virel_sync_in"));
    std::exception_ptr failure;
    try {
        QCoro::Task<void> space = DiskSpace::assertWritable(path, tablesText.size() + DiskSpace::defaultReserve);
        co_await std::move(space);
        QFuture<void> writing = runOnPool([path, tablesText] {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                throw StateError(QStringLiteral("无法写入备份文件：") + file.errorString());
            }
            // Access is narrowed to the owner before the first byte of the backup goes in. The
            // file closes when the job ends, ahead of the import that opens it by path.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const QByteArray bytes = tablesText.toUtf8();
            if (file.write(bytes) != bytes.size()) {
                throw StateError(QStringLiteral("无法写入备份文件：") + file.errorString());
            }
        });
        co_await writing;
        EncryptedBackup backup(database, box);
        BackupImportOptions options;
        options.merge = merge;
        // Set for a merge as well as for a replacement: in both cases the vault ends up under the
        // pulled row.
        options.replaceVaultMeta = record;
        options.resealLocalFrom = localKey;
        QCoro::Task<void> importing = backup.importFrom(path, key, std::move(options));
        co_await std::move(importing);
    } catch (...) {
        failure = std::current_exception();
    }
    QFuture<void> removing = removeFile(path);
    co_await removing;
    if (failure) std::rethrow_exception(failure);
    co_return SyncPullResult{existed};
}

}  // namespace virel
