#include "app/features/shell/shell_start_up.h"

#include "app/application/assets/asset_catalog_providers.h"
#include "app/core/logging/virel_logger.h"
#include "app/core/settings/screenshot_protection.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/shell/shell_dialog.h"
#include "virel_design/src/controls/modal.h"

#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace virel {

namespace {

// Completes after the delay, or soon after the owner is destroyed: a wait that outlived its shell would keep its
// coroutine suspended until the program ends. A precise timer, since a coarse one may fire up to 5 % early.
QCoro::Task<void> delayWhileAlive(QObject* owner, std::chrono::milliseconds delay) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto settle = [promise] {
        if (promise->future().isFinished()) return;
        promise->finish();
    };
    auto* timer = new QTimer(owner);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, settle] {
        settle();
        timer->deleteLater();
    });
    QObject::connect(owner, &QObject::destroyed, settle);
    timer->start(delay);
    QFuture<void> elapsed = promise->future();
    co_await elapsed;
}

}  // namespace

ShellStartUp::ShellStartUp(QWidget* shell, ProviderContainer& container, ShellStartUpHooks hooks,
                           ShellPageFactory cloudSyncPage)
    : QObject(shell),
      shell_(shell),
      container_(container),
      hooks_(std::move(hooks)),
      cloudSyncPage_(std::move(cloudSyncPage)) {}

ShellStartUp::~ShellStartUp() = default;

void ShellStartUp::start() {
    if (started_) return;
    started_ = true;
    run();
}

QCoro::Task<void> ShellStartUp::run() {
    QPointer<ShellStartUp> self(this);
    QCoro::Task<void> update = maybeCheckUpdate();
    co_await std::move(update);
    if (!self) co_return;
    QCoro::Task<void> offer = maybeOfferCloudPull();
    co_await std::move(offer);
    if (!self) co_return;
    finished_ = true;
    emit finished();
}

QCoro::Task<void> ShellStartUp::maybeCheckUpdate() {
    if (updateCheckRan_ || !shell_) co_return;
    updateCheckRan_ = true;
    QPointer<ShellStartUp> self(this);
    const bool protect = container_.read(settingsProvider)->state().screenshotProtect;
    QCoro::Task<void> protecting = applyScreenshotProtection(protect);
    co_await std::move(protecting);
    if (!self || !shell_) co_return;
    QCoro::Task<void> waiting = delayWhileAlive(this, hooks_.updateDelay);
    co_await std::move(waiting);
    if (!self || !shell_ || !hooks_.checkForUpdate) co_return;
    try {
        QCoro::Task<void> checking = hooks_.checkForUpdate(shell_.data());
        co_await std::move(checking);
    } catch (const std::exception& e) {
        // The check is silent: a failure is logged and nothing is shown.
        logError(QStringLiteral("update check failed"), e);
    } catch (...) {
        logWarn(QStringLiteral("update check failed"));
    }
}

QCoro::Task<void> ShellStartUp::maybeOfferCloudPull() {
    if (cloudOfferRan_ || !shell_) co_return;
    cloudOfferRan_ = true;
    try {
        QCoro::Task<void> offering = offerCloudPull();
        co_await std::move(offering);
    } catch (...) {
        // Every error of the offer ends it without a word: it is a suggestion, not something the user asked for.
    }
}

QCoro::Task<void> ShellStartUp::offerCloudPull() {
    QPointer<ShellStartUp> self(this);
    QCoro::Task<QList<Asset>> listing = container_.read(assetCatalogProvider)->list();
    const QList<Asset> assets = co_await std::move(listing);
    if (!self || !shell_ || !assets.isEmpty() || !hooks_.hasRemoteData) co_return;
    QCoro::Task<bool> asking = hooks_.hasRemoteData();
    const bool remote = co_await std::move(asking);
    if (!self || !shell_ || !remote) co_return;

    offer_ = new CloudOfferDialog(shell_.data());
    offer_->open();
    QCoro::Task<std::optional<int>> answering = design::dialogOutcome(offer_.data());
    const std::optional<int> answer = co_await std::move(answering);
    if (!self) co_return;
    if (offer_) offer_->deleteLater();
    offer_ = nullptr;
    if (!shell_ || answer != QDialog::Accepted) co_return;

    QWidget* page = cloudSyncPage_ ? cloudSyncPage_(container_) : nullptr;
    auto* dialog = new ShellDialog(page, &ShellDialog::cloudSyncCardSize, shell_.data());
    dialog->setObjectName(QStringLiteral("cloudSyncDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    cloudSync_ = dialog;
    dialog->open();
}

}  // namespace virel
