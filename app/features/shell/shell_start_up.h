#pragma once

#include "app/features/shell/shell_dialog.h"
#include "app/features/shell/shell_screens.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace virel {

class ProviderContainer;

// What the start-up steps ask of services outside the shell.
struct ShellStartUpHooks {
    // The silent update check over the shell: an available update opens the update dialog; the answer that
    // none exists and every failure stay silent. Empty: no update is looked for.
    std::function<QCoro::Task<void>(QWidget* shell)> checkForUpdate;
    // Whether the cloud holds vault data for the user's account. Empty: there is none.
    std::function<QCoro::Task<bool>()> hasRemoteData;
    // How long after the first frame the update check starts.
    std::chrono::milliseconds updateDelay{800};
};

// The shell's start-up steps, run once per shell after its first frame, one after the other, each going on
// after every wait only while the shell lives:
// 1. the screen-capture protection hook with the stored setting, the update delay, the silent update check;
// 2. the first-run cloud offer: with no local asset and remote data, "云端配置" asks whether to pull, and "同步"
//    opens the cloud sync page in a dialog over the shell. Every error of the offer ends it silently.
class ShellStartUp : public QObject {
    Q_OBJECT
  public:
    ShellStartUp(QWidget* shell, ProviderContainer& container, ShellStartUpHooks hooks, ShellPageFactory cloudSyncPage);
    ~ShellStartUp() override;

    // Starts the steps; later calls do nothing.
    void start();

    // The once-only flags of the two steps.
    bool updateCheckRan() const { return updateCheckRan_; }
    bool cloudOfferRan() const { return cloudOfferRan_; }
    // Both steps have ended.
    bool hasFinished() const { return finished_; }
    // The offer while it is open, or nullptr.
    CloudOfferDialog* offerDialog() const { return offer_; }
    // The cloud sync dialog the offer opened, or nullptr.
    QDialog* cloudSyncDialog() const { return cloudSync_; }

  signals:
    // Both steps have ended (also when the offer was not shown).
    void finished();

  private:
    QCoro::Task<void> run();
    QCoro::Task<void> maybeCheckUpdate();
    QCoro::Task<void> maybeOfferCloudPull();
    QCoro::Task<void> offerCloudPull();

    QPointer<QWidget> shell_;
    ProviderContainer& container_;
    ShellStartUpHooks hooks_;
    ShellPageFactory cloudSyncPage_;
    bool started_ = false;
    bool updateCheckRan_ = false;
    bool cloudOfferRan_ = false;
    bool finished_ = false;
    QPointer<CloudOfferDialog> offer_;
    QPointer<QDialog> cloudSync_;
};

}  // namespace virel
