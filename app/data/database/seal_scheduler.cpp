#include "app/data/database/seal_scheduler.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/database/db_snapshot.h"

#include <QFutureWatcher>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace virel {

SealScheduler::SealScheduler(std::shared_ptr<const DbFileSeal> seal, std::shared_ptr<const crypto::SecretBuffer> key,
                             std::chrono::milliseconds delay, QObject* parent, SealJob job)
    : QObject(parent),
      seal_(std::move(seal)),
      key_(std::move(key)),
      delay_(delay),
      job_(std::move(job)),
      worker_(QStringLiteral("virel-db-seal")) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SealScheduler::start);
}

SealScheduler::~SealScheduler() { shutdown(); }

void SealScheduler::noteChange() {
    if (stopped_) return;
    ++noted_;
    reschedule();
}

void SealScheduler::reschedule() {
    if (stopped_ || timer_.isActive() || dueWhileRunning_ || noted_ <= sealed_) return;
    // The delay starts at the first commit that no seal holds, also while a seal runs (a commit noted then had
    // waited for that seal, then the whole delay, then its own seal). Later commits join the seal the timer
    // starts: a burst costs one seal, and none waits longer than the larger of the delay and the seal already
    // running, plus its own seal.
    timer_.start(lastFailed_ ? kRetryDelay : delay_);
}

void SealScheduler::sealImage(const DbFileSeal& seal, const crypto::SecretBuffer& key) {
    DbImage image = DbImage::take(seal.workingFile());
    seal.sealImage(key, image);
}

void SealScheduler::start() {
    if (stopped_ || noted_ <= sealed_) return;
    if (inFlight_) {
        // The delay ran out during a seal: the next one follows as soon as that one ends.
        if (noted_ > runCovers_) dueWhileRunning_ = true;
        return;
    }
    dueWhileRunning_ = false;
    inFlight_ = true;
    // Everything noted so far was committed before the image's read transaction can begin.
    runCovers_ = noted_;
    running_ = worker_.submit([seal = seal_, key = key_, job = job_] { job(*seal, *key); });
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        finished();
    });
    watcher->setFuture(running_);
}

void SealScheduler::finished() {
    if (!inFlight_) return;  // already settled by shutdown
    inFlight_ = false;
    try {
        running_.waitForFinished();  // rethrows the seal's error
        sealed_ = std::max(sealed_, runCovers_);
        lastFailed_ = false;
        lastError_.clear();
        emit sealed(runCovers_);
    } catch (const std::exception& e) {
        lastFailed_ = true;
        lastError_ = errorText(e);
        logError(QStringLiteral("Sealing the local database failed"), e);
        emit sealFailed(lastError_);
        // A failed seal is tried again after the retry delay, not at once.
        dueWhileRunning_ = false;
        timer_.stop();
    }
    if (dueWhileRunning_) {
        start();
    } else {
        reschedule();
    }
    emit settled();
}

QCoro::Task<void> SealScheduler::sealNow() {
    if (stopped_ || noted_ <= sealed_) co_return;
    QPointer<SealScheduler> guard(this);
    const quint64 target = noted_;
    timer_.stop();
    while (!stopped_ && sealed_ < target) {
        start();
        auto settling = qCoro(this, &SealScheduler::settled);
        co_await std::move(settling);
        if (!guard) co_return;
        if (lastFailed_ && sealed_ < target) throw StateError(lastError_);
    }
}

bool SealScheduler::shutdown() {
    stopped_ = true;
    dueWhileRunning_ = false;
    timer_.stop();
    if (inFlight_) {
        inFlight_ = false;
        try {
            running_.waitForFinished();
            sealed_ = std::max(sealed_, runCovers_);
        } catch (const std::exception& e) {
            logError(QStringLiteral("Sealing the local database failed"), e);
        }
    }
    worker_.close();
    return sealed_ >= noted_;
}

}  // namespace virel
