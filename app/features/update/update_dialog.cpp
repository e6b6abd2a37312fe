/*
 * Checks for a newer build, offers it in a modal dialog and runs the download from there.
 * showUpdateDialog awaits the check and opens the dialog; its update button calls start(), which
 * awaits the service while the callbacks write into a shared state. That state is held by shared
 * pointer, since the download's coroutine and callbacks can outlive the dialog. rebuild() is the
 * single path from the state to the widgets, so a change to the state shows only after it is
 * called.
 */
#include "app/features/update/update_dialog.h"

#include "app/application/update/update_providers.h"
#include "app/core/errors/virel_exception.h"
#include "app/features/update/update_progress_bar.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace virel {

QString updateVersionLabel(const QString& version, qint64 build) {
    QString label = version.trimmed();
    if (label.isEmpty()) label = QStringLiteral("0.0.0");
    // A build of 0 or below is left out: "2.1.0" with build 45 gives "2.1.0 (45)", with build 0
    // just "2.1.0".
    if (build > 0) label += QStringLiteral(" (%1)").arg(build);
    return label;
}

QString formatUpdateBytes(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    // The units are binary, with one decimal: 1536 bytes give "1.5 KB" and 3145728 give "3.0 MB".
    if (bytes < 1048576) return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString formatUpdateSpeed(std::optional<double> bytesPerSecond) {
    if (!bytesPerSecond || *bytesPerSecond <= 0) return {};
    const double v = *bytesPerSecond;
    // Below 1 MB/s the speed has no decimals: 2048 gives "2 KB/s", while 1572864 gives "1.5 MB/s".
    if (v < 1048576) return QString::number(v / 1024.0, 'f', 0) + QStringLiteral(" KB/s");
    return QString::number(v / 1048576.0, 'f', 1) + QStringLiteral(" MB/s");
}

UpdateDialog::UpdateDialog(AppUpdateInfo info, std::shared_ptr<AppUpdateService> service, QWidget* parent)
    : VirelDialogShell(QString(), new QWidget, nullptr, nullptr, kMaxWidth, parent),
      info_(std::move(info)),
      service_(std::move(service)),
      shared_(std::make_shared<UpdateDialogShared>()) {
    // A QPointer, so it turns null by itself when the dialog is destroyed; the download's code
    // tests it before touching any widget.
    shared_->dialog = this;
    // The empty widget passed to the shell in the initializer list comes back here as the panel's
    // child, and all rows go into it.
    QWidget* card = panel()->child();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    title_ = new design::VirelLabel(titleText(), design::interfaceFont(18, 600), design::VirelColorRole::text, card);
    column->addWidget(title_);
    column->addSpacing(16);
    version_ =
        new design::VirelLabel(versionText(), design::interfaceFont(14, 600), design::VirelColorRole::text, card);
    column->addWidget(version_);
    // The notes come from the server: drawn as plain text, never as markup.
    notes_ =
        new design::VirelLabel(notesText(), design::interfaceFont(13), design::VirelColorRole::textSecondary, card);
    notes_->setWordWrap(true);
    column->addSpacing(10);
    column->addWidget(notes_);
    // The download's rows, each with its gap above it, so that a hidden one leaves no gap behind.
    progressRows_ = new QWidget(card);
    auto* rows = new QVBoxLayout(progressRows_);
    rows->setContentsMargins(0, 16, 0, 0);
    rows->setSpacing(8);
    bar_ = new UpdateProgressBar(progressRows_);
    rows->addWidget(bar_);
    progress_ =
        new design::VirelLabel(QString(), design::interfaceFont(12), design::VirelColorRole::textMuted, progressRows_);
    rows->addWidget(progress_);
    column->addWidget(progressRows_);
    errorRow_ = new QWidget(card);
    auto* errorLayout = new QVBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 12, 0, 0);
    error_ = new design::VirelLabel(QString(), design::interfaceFont(12), design::VirelColorRole::danger, errorRow_);
    error_->setWordWrap(true);
    errorLayout->addWidget(error_);
    column->addWidget(errorRow_);
    column->addStretch(1);
    column->addSpacing(16);
    auto* answers = new QHBoxLayout;
    answers->setSpacing(8);
    answers->addStretch(1);
    later_ = new design::TextButton(QStringLiteral("稍后"), card);
    cancel_ = new design::TextButton(QStringLiteral("取消"), card);
    update_ = new design::TextButton(QStringLiteral("更新"), card, design::VirelColorRole::accent,
                                     design::TextButtonStyle::filled);
    answers->addWidget(later_);
    answers->addWidget(cancel_);
    answers->addWidget(update_);
    column->addLayout(answers);
    connect(later_, &QAbstractButton::clicked, this, &UpdateDialog::reject);
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        // Asked before each chunk, and raised at once too: a stalled download sends no chunk to ask before.
        shared_->state.cancelRequested = true;
        // The source is null until the first start().
        if (shared_->cancel) shared_->cancel->cancel();
    });
    // The returned task is dropped: a QCoro task starts running at the call, and start() keeps the
    // download's exceptions to itself.
    connect(update_, &QAbstractButton::clicked, this, [this] { start(); });
    // Must come last, as it touches the widgets created above; it also hides the progress and
    // error rows for the first showing.
    rebuild();
}

UpdateDialog::~UpdateDialog() {
    // Taken down with its window (a lock, the shell closing): no download goes on unseen.
    shared_->state.cancelRequested = true;
    if (shared_->cancel) shared_->cancel->cancel();
}

QString UpdateDialog::titleText() const {
    return info_.force ? QStringLiteral("必须更新") : QStringLiteral("发现新版本");
}

QString UpdateDialog::versionText() const {
    return updateVersionLabel(info_.currentVersion, info_.currentBuild) + QStringLiteral(" → ") +
           updateVersionLabel(info_.version, info_.build);
}

QString UpdateDialog::notesText() const { return info_.notes.trimmed().isEmpty() ? QString() : info_.notes; }

QString UpdateDialog::progressText() const { return updateProgressText(shared_->state); }

QString updateProgressText(const UpdateDialogState& s) {
    if (!s.downloading) return {};
    // Cut, never rounded: 99.6 % is not done.
    const int percent = int(std::floor(std::clamp(s.fraction * 100.0, 0.0, 100.0)));
    QString bytes = formatUpdateBytes(s.received);
    // Without a known total the speed is left out as well. At fraction 0.5 with 1572864 of 3145728
    // bytes and 1048576 bytes per second, the line reads "50% · 1.5 MB / 3.0 MB · 1.0 MB/s".
    if (s.total) {
        bytes += QStringLiteral(" / ") + formatUpdateBytes(*s.total);
        const QString speed = formatUpdateSpeed(s.bytesPerSecond);
        if (!speed.isEmpty()) bytes += QStringLiteral(" · ") + speed;
    }
    return QString::number(percent) + QStringLiteral("% · ") + bytes;
}

QString UpdateDialog::errorLine() const { return shared_->state.error.value_or(QString()); }

// Pushes the whole state into the widgets, so it can be called after any change, however small.
// Cancel and update take turns, as one shows exactly when the other does not.
void UpdateDialog::rebuild() {
    const UpdateDialogState& s = shared_->state;
    notes_->setText(notesText());
    notes_->setVisible(!notesText().isEmpty());
    progressRows_->setVisible(s.downloading);
    bar_->setFraction(s.fraction);
    progress_->setText(progressText());
    error_->setText(errorLine());
    errorRow_->setVisible(s.error.has_value());
    later_->setVisible(mayClose());
    cancel_->setVisible(s.downloading);
    update_->setVisible(!s.downloading);
    // Comes after the visibility changes, because shown and hidden rows change the height the
    // dialog needs.
    fitToWindow();
}

void UpdateDialog::reject() {
    if (mayClose()) VirelDialogShell::reject();
}

// Runs one download attempt from reset to result. After the co_await the dialog may be gone, so
// members are read again only once shared->dialog has proved to be alive.
QCoro::Task<void> UpdateDialog::start() {
    // This local copy keeps the state alive across the suspension even when the dialog, and its
    // shared_ with it, is destroyed.
    std::shared_ptr<UpdateDialogShared> shared = shared_;
    // A second call during a running download ends here and leaves its state and cancel source
    // alone.
    if (shared->state.downloading) co_return;
    // Clears the last attempt's error and, above all, its cancelRequested; left set, it would make
    // the new download look cancelled from the start.
    shared->state = UpdateDialogState{};
    shared->state.downloading = true;
    // A size below 1 counts as unknown: total stays empty and the line shows only the received
    // bytes until progress brings a total.
    if (info_.size >= 1) shared->state.total = info_.size;
    // Each attempt gets its own source, since the previous one may already have been cancelled.
    shared->cancel = std::make_shared<CancelSource>();
    rebuild();
    auto isCancelled = [shared] { return shared->state.cancelRequested; };
    auto onProgress = [shared](double fraction, qint64 received, qint64 total, std::optional<double> speed) {
        // Progress that arrives after the dialog was closed or destroyed is dropped.
        if (!shared->dialog || !shared->dialog->isVisible()) return;
        shared->state.fraction = fraction;
        shared->state.received = received;
        shared->state.total = total;
        shared->state.bytesPerSecond = speed;
        shared->dialog->rebuild();
    };
    std::exception_ptr failure;
    try {
        QCoro::Task<void> installing =
            service_->downloadAndInstall(info_, std::move(isCancelled), std::move(onProgress), shared->cancel);
        co_await std::move(installing);
    } catch (...) {
        // Kept rather than handled here, so that success and failure both pass the check of the
        // dialog below first.
        failure = std::current_exception();
    }
    UpdateDialog* dialog = shared->dialog;
    if (!dialog || !dialog->isVisible()) co_return;
    if (!failure) {
        // Handed off: a forced dialog stays as it is until the program ends.
        if (!info_.force) dialog->accept();
        co_return;
    }
    // Both fields change before the rebuild: the error row appears, the progress rows go and the
    // update button returns for another try. The old byte counts stay until the next start()
    // resets them.
    shared->state.error = errorText(failure);
    shared->state.downloading = false;
    dialog->rebuild();
}

QCoro::Task<void> showUpdateDialog(QWidget* context, ProviderContainer& container, bool silentIfLatest) {
    std::shared_ptr<AppUpdateService> service;
    try {
        // Both the container and the raw context pointer are used before anything suspends; the
        // overload called below guards the context itself.
        service = container.read(appUpdateServiceProvider);
    } catch (const std::exception& e) {
        if (!silentIfLatest && context) design::showNotice(context, QStringLiteral("检查失败：") + errorText(e));
        co_return;
    }
    QCoro::Task<void> showing = showUpdateDialog(context, std::move(service), silentIfLatest);
    co_await std::move(showing);
}

QCoro::Task<void> showUpdateDialog(QWidget* contextWidget, std::shared_ptr<AppUpdateService> service,
                                   bool silentIfLatest) {
    // The window can be destroyed while the check is awaited, so the raw pointer is not used after
    // this line.
    QPointer<QWidget> context(contextWidget);
    AppUpdateInfo info;
    try {
        QCoro::Task<AppUpdateInfo> checking = service->check();
        info = co_await std::move(checking);
    } catch (const std::exception& e) {
        if (!silentIfLatest && context && context->isVisible()) {
            design::showNotice(context, QStringLiteral("检查失败：") + errorText(e));
        }
        co_return;
    }
    // Covers both outcomes below: with the context gone or hidden, neither the notice nor the
    // dialog is shown.
    if (!context || !context->isVisible()) co_return;
    if (!info.hasUpdate) {
        if (!silentIfLatest) {
            design::showNotice(
                context, QStringLiteral("已是最新 ") + updateVersionLabel(info.currentVersion, info.currentBuild));
        }
        co_return;
    }
    auto* dialog = new UpdateDialog(info, std::move(service), context);
    // A forced update ignores taps outside. Otherwise a tap may dismiss, but reject() still
    // refuses it while a download runs.
    QCoro::Task<std::optional<int>> shown =
        design::showModal(dialog, info.force ? design::OutsideTap::ignore : design::OutsideTap::dismiss);
    co_await std::move(shown);
}

}  // namespace virel
