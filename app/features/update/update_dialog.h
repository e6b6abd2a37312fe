#pragma once

#include "app/application/update/app_update_service.h"
#include "virel_design/src/controls/virel_dialog_shell.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QAbstractButton;

namespace virel {

class ProviderContainer;
class UpdateDialog;
class UpdateProgressBar;
namespace design {
class VirelLabel;
}

// The version as shown: trimmed ("0.0.0" when empty), with " (" + build + ")" for a build above 0.
QString updateVersionLabel(const QString& version, qint64 build);
// "512 B", "1.5 KB", "3.0 MB".
QString formatUpdateBytes(qint64 bytes);
// "" (none or not above 0), "2 KB/s", "1.0 MB/s".
QString formatUpdateSpeed(std::optional<double> bytesPerSecond);

// Asks the update service whether a newer build exists and, when one does and the context is still shown, shows
// the update dialog over it and completes once it has closed. With silentIfLatest (the silent check at start)
// nothing else is ever shown; otherwise a 4-s notice tells "检查失败：" + the error, or "已是最新 " + the
// running version.
QCoro::Task<void> showUpdateDialog(QWidget* context, ProviderContainer& container, bool silentIfLatest = false);
QCoro::Task<void> showUpdateDialog(QWidget* context, std::shared_ptr<AppUpdateService> service,
                                   bool silentIfLatest = false);

struct UpdateDialogState {
    bool downloading = false;
    bool cancelRequested = false;
    double fraction = 0;
    qint64 received = 0;
    std::optional<qint64> total;
    std::optional<double> bytesPerSecond;
    std::optional<QString> error;
};

// The progress line of a running download ("" when none runs): the percent, cut to a whole number, then the
// bytes ("0% · 512 B", "0% · 1.5 KB / 3.0 MB · 2 KB/s").
QString updateProgressText(const UpdateDialogState& state);

// What the download's callbacks reach: the state and the dialog while it lives, never the dialog itself.
struct UpdateDialogShared {
    UpdateDialogState state;
    std::shared_ptr<CancelSource> cancel;
    QPointer<UpdateDialog> dialog;
};

// The offer of a newer build: the versions, the notes (the server's text, shown as plain text), and "更新", which
// downloads with a bar, the percent, sizes and speed, and "取消". "稍后", Escape and a tap outside close it only
// when the update is not forced and no download runs. A finished download closes a dialog that is not forced;
// a forced one stays open. A failure (the cancel too) shows its text and brings "更新" back.
class UpdateDialog : public design::VirelDialogShell {
    Q_OBJECT
  public:
    static constexpr double kMaxWidth = 460;

    UpdateDialog(AppUpdateInfo info, std::shared_ptr<AppUpdateService> service, QWidget* parent);
    ~UpdateDialog() override;

    const AppUpdateInfo& info() const { return info_; }
    const UpdateDialogState& state() const { return shared_->state; }
    // The closing rule of "稍后", Escape and a tap outside.
    bool mayClose() const { return !info_.force && !shared_->state.downloading; }

    QString titleText() const;
    QString versionText() const;
    QString notesText() const;
    // The progress line while downloading ("" otherwise), and the error line ("" for none).
    QString progressText() const;
    QString errorLine() const;
    UpdateProgressBar* progressBar() const { return bar_; }
    QAbstractButton* laterButton() const { return later_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* updateButton() const { return update_; }

    // Closes only while mayClose(): "稍后", Escape and the scrim's tap all come here.
    void reject() override;

  private:
    QCoro::Task<void> start();
    void rebuild();

    AppUpdateInfo info_;
    std::shared_ptr<AppUpdateService> service_;
    std::shared_ptr<UpdateDialogShared> shared_;
    design::VirelLabel* title_;
    design::VirelLabel* version_;
    design::VirelLabel* notes_;
    QWidget* progressRows_;
    UpdateProgressBar* bar_;
    design::VirelLabel* progress_;
    QWidget* errorRow_;
    design::VirelLabel* error_;
    QAbstractButton* later_;
    QAbstractButton* cancel_;
    QAbstractButton* update_;
};

}  // namespace virel
