#pragma once

#include "app/core/async/worker.h"
#include "app/data/database/db_file_seal.h"

#include <QFuture>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace virel {

// Keeps the sealed file in step with the working database while it is open, so that a kill or power cut never
// costs a write committed more than about a second before: after a commit, a seal of a consistent image
// follows within the delay (commits in between join the same seal), on a worker thread of its own so that
// seals never overlap and the UI thread never waits for one. The delay starts at the first commit that no seal
// covers, also while a seal runs, so a commit waits at most the larger of the delay and the seal already
// running, plus its own seal. A failed seal is logged and tried again.
//
// Lives on the UI thread.
class SealScheduler : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kDefaultDelay{250};
    static constexpr std::chrono::milliseconds kRetryDelay{5000};

    // One seal, run on the scheduler's worker: sealImage, or a test's job that holds it.
    using SealJob = std::function<void(const DbFileSeal&, const crypto::SecretBuffer&)>;

    SealScheduler(std::shared_ptr<const DbFileSeal> seal, std::shared_ptr<const crypto::SecretBuffer> key,
                  std::chrono::milliseconds delay = kDefaultDelay, QObject* parent = nullptr, SealJob job = sealImage);
    ~SealScheduler() override;

    // Something was committed (or the working file is not sealed yet): a seal follows within the delay.
    void noteChange();

    // Seals now (off the UI thread) unless everything noted is sealed already; fails with the seal's error.
    QCoro::Task<void> sealNow();

    // Stops scheduling and waits for a seal in progress. True when every noted commit is in the sealed file.
    bool shutdown();

    // One seal: an image of the working database, sealed, on the calling thread. The scheduler runs it on its
    // worker; the close runs it on the database's thread when the last seal cannot take the usual path.
    static void sealImage(const DbFileSeal& seal, const crypto::SecretBuffer& key);

    bool isUpToDate() const { return sealed_ >= noted_; }
    bool isSealing() const { return inFlight_; }
    // The delay of a commit noted during the running seal has passed: the next seal starts as that one ends.
    bool isNextSealDue() const { return dueWhileRunning_; }
    // Changes noted so far and changes known to be in the sealed file.
    quint64 notedChanges() const { return noted_; }
    quint64 sealedChanges() const { return sealed_; }

  signals:
    // A seal reached the disk; every change noted up to the given number is in it.
    void sealed(quint64 changes);
    void sealFailed(QString error);
    // A seal ended, either way.
    void settled();

  private:
    void start();
    // The seal in flight ended.
    void finished();
    void reschedule();

    std::shared_ptr<const DbFileSeal> seal_;
    std::shared_ptr<const crypto::SecretBuffer> key_;
    std::chrono::milliseconds delay_;
    SealJob job_;
    Worker worker_;
    QTimer timer_;
    // The seal in flight, if any, and the noted changes it covers. Seals start only while none is in flight and
    // never after shutdown, which settles the one in flight itself: a seal ending later finds none in flight.
    QFuture<void> running_;
    bool inFlight_ = false;
    bool dueWhileRunning_ = false;
    bool stopped_ = false;
    bool lastFailed_ = false;
    QString lastError_;
    quint64 runCovers_ = 0;
    quint64 noted_ = 0;
    quint64 sealed_ = 0;
};

}  // namespace virel
