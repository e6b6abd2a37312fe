/*
 * Turns qtkeychain's signal-based jobs into coroutines. Each method starts a promise, configures a
 * job, connects its finished signal and starts it, then suspends on the future until the handler
 * has filled in a result or an exception, which co_await rethrows. Nothing of the store object is
 * used after that suspension. The handler runs from the event loop, so the calling thread must
 * have one and must not block on the task.
 */
#include "app/data/database/qt_keychain_store.h"

#include "app/core/errors/virel_exception.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace virel {
namespace {

QString describe(const QKeychain::Job& job) {
    return QStringLiteral("%1 (code %2)").arg(job.errorString()).arg(static_cast<int>(job.error()));
}

}  // namespace

QtKeychainStore::QtKeychainStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> QtKeychainStore::read(QString entry) {
    // QPromise can only be moved; sharing it lets the handler hold it as well as this coroutine.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> answer = promise->future();

    auto* job = new QKeychain::ReadPasswordJob(service_);
    // The job deletes itself after finished, so its text and error must be taken inside the
    // handler.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entry);
    // Connected before start so that the signal cannot be missed; with the job as context, the
    // connection ends with it.
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* j) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
        switch (read->error()) {
            case QKeychain::NoError:
                promise->addResult(std::optional<QString>(read->textData()));
                break;
            case QKeychain::EntryNotFound:
                // An empty optional is itself a result, so a missing entry reaches the caller as
                // nullopt and not as an error.
                promise->addResult(std::optional<QString>());
                break;
            default:
                promise->setException(
                    std::make_exception_ptr(StateError(QStringLiteral("无法读取设备密钥: ") + describe(*read))));
                break;
        }
        // Needed on every path, after an exception too, for the waiting coroutine to resume.
        promise->finish();
    });
    job->start();
    std::optional<QString> value = co_await answer;
    co_return value;
}

QCoro::Task<void> QtKeychainStore::write(QString entry, QString value) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> answer = promise->future();

    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entry);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* j) {
        if (j->error() != QKeychain::NoError) {
            promise->setException(
                std::make_exception_ptr(StateError(QStringLiteral("无法保存设备密钥: ") + describe(*j))));
        }
        // A void promise carries no result: finishing without an exception is what success means.
        promise->finish();
    });
    job->start();
    co_await answer;
}

QCoro::Task<void> QtKeychainStore::remove(QString entry) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> answer = promise->future();

    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entry);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* j) {
        // EntryNotFound passes as success, so removing twice is harmless.
        if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound) {
            promise->setException(
                std::make_exception_ptr(StateError(QStringLiteral("无法删除设备密钥: ") + describe(*j))));
        }
        promise->finish();
    });
    job->start();
    co_await answer;
}

}  // namespace virel
