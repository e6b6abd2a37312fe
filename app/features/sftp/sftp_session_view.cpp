/*
 * Runs the remote file screen: it lists the current folder, narrows and sorts the result, and
 * wires the toolbar, heading and row signals to navigation, selection, transfers and deletion.
 * State lives in this widget's members, and refresh() copies it out to the child widgets, so a
 * change goes to the members first and refresh() follows. A change to the entries, filter, sort or
 * hidden-file rule needs recomputeVisible() before that. Loading and deleting are coroutines,
 * which check after each wait that the screen still exists before they touch it.
 */
#include "app/features/sftp/sftp_session_view.h"

#include "app/application/sessions/sftp_session_handle.h"
#include "app/application/sessions/sftp_transfer_queue.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/paths/sftp_path.h"
#include "app/features/sftp/delete_confirm_dialog.h"
#include "app/features/sftp/queue_bar.h"
#include "app/features/sftp/sftp_entry_list.h"
#include "app/features/sftp/sftp_entry_model.h"
#include "app/features/sftp/sftp_header_row.h"
#include "app/features/sftp/sftp_toolbar.h"
#include "app/features/sftp/sftp_transfer_actions.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

using design::VirelColorRole;

// The error line: plain, selectable text in the danger colour of the palette at the time it paints.
class SftpErrorLine : public QLabel {
  public:
    explicit SftpErrorLine(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("sftpError"));
        // File names and error messages are shown letter for letter; automatic detection could
        // take a "<" in them for markup.
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setWordWrap(true);
        setFont(design::interfaceFont(12));
        setContentsMargins(12, 4, 12, 4);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        // The application's style sheet decides a label's colour, so the danger colour goes in a sheet of its
        // own, set again only when the palette changed it.
        const QString danger = design::VirelPalette::of(this).danger().name(QColor::HexArgb);
        if (danger != shownColor_) {
            // Remembered so that the next paint finds the colour unchanged. Setting the sheet asks
            // for another repaint, which would otherwise go on without end.
            shownColor_ = danger;
            setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(danger));
        }
        QLabel::paintEvent(event);
    }

  private:
    QString shownColor_;
};

QString failureText(const std::exception& e) { return errorText(e); }

}  // namespace

SftpSessionView::SftpSessionView(ProviderContainer& container, std::shared_ptr<const LiveSession> session,
                                 QWidget* parent, Options options)
    : QWidget(parent), container_(container), options_(std::move(options)), session_(std::move(session)) {
    setObjectName(QStringLiteral("sftpSessionView"));
    // The caller may supply its own scheduler. The default uses a timer owned by this widget, so a
    // pending call goes away with the screen.
    if (!options_.delayedCall) {
        options_.delayedCall = [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            auto* timer = new QTimer(this);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [timer, callback] {
                // deleteLater() acts only once control is back in the event loop, so the timer
                // outlives the callback it is running.
                timer->deleteLater();
                callback();
            });
            timer->start(delay);
            // The timer deletes itself after firing. The guard turns null then, which makes a late
            // or repeated cancel do nothing.
            QPointer<QTimer> guard(timer);
            return std::function<void()>([guard] {
                if (!guard) return;
                guard->stop();
                guard->deleteLater();
            });
        };
    }
    // Has to come before the widgets are built, as the path label takes cwd_ and the queue bar
    // takes queue_. Without a file session queue_ stays null, which later uses check for.
    if (std::shared_ptr<SftpSessionHandle> h = handle()) {
        cwd_ = SftpPath::normalize(h->cwd);
        queue_ = h->transfers();
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    toolbar_ = new SftpToolbar(this);
    column->addWidget(toolbar_);

    auto* info = new QHBoxLayout;
    info->setContentsMargins(12, 0, 12, 6);
    info->setSpacing(10);
    pathLabel_ = new design::VirelLabel(cwd_, design::monoFont(11), VirelColorRole::textMuted, this);
    pathLabel_->setObjectName(QStringLiteral("sftpPath"));
    // An ignored width keeps a long path from forcing the window wider; the label takes whatever
    // the information text leaves.
    pathLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    infoLabel_ = new design::VirelLabel(QString(), design::interfaceFont(11), VirelColorRole::textMuted, this);
    infoLabel_->setObjectName(QStringLiteral("sftpInfo"));
    info->addWidget(pathLabel_, 1);
    info->addWidget(infoLabel_);
    column->addLayout(info);

    queueBar_ = new QueueBar(queue_, this);
    column->addWidget(queueBar_);

    errorLabel_ = new SftpErrorLine(this);
    errorLabel_->hide();
    column->addWidget(errorLabel_);

    header_ = new SftpHeaderRow(this);
    column->addWidget(header_);

    auto* bodyHost = new QWidget(this);
    // Spinner, message and list share one place, and refresh() picks the one to show.
    body_ = new QStackedLayout(bodyHost);
    spinnerBox_ = new QWidget(bodyHost);
    auto* spinnerCentre = new QVBoxLayout(spinnerBox_);
    spinner_ = new design::BusySpinner(28, 2.5, VirelColorRole::accent, spinnerBox_);
    spinnerCentre->addWidget(spinner_, 0, Qt::AlignCenter);
    empty_ = new design::VirelLabel(QString(), design::interfaceFont(13), VirelColorRole::textMuted, bodyHost);
    empty_->setObjectName(QStringLiteral("sftpEmpty"));
    empty_->setAlignment(Qt::AlignHCenter);
    model_ = new SftpEntryModel(this);
    list_ = new SftpEntryList(model_, bodyHost);
    body_->addWidget(spinnerBox_);
    body_->addWidget(empty_);
    body_->addWidget(list_);
    column->addWidget(bodyHost, 1);

    // The transfer actions get a guarded pointer instead of this, so they can tell when the screen
    // has gone while they wait.
    QPointer<SftpSessionView> self(this);
    connect(toolbar_, &SftpToolbar::upRequested, this, [this] { go(SftpPath::dirname(cwd_)); });
    connect(toolbar_, &SftpToolbar::crumbRequested, this, [this](const QString& path) { go(path); });
    connect(toolbar_, &SftpToolbar::hiddenToggled, this, [this] { setShowHidden(!showHidden_); });
    connect(toolbar_, &SftpToolbar::multiSelectToggled, this, [this] { setMultiSelect(!multiSelect_); });
    connect(toolbar_, &SftpToolbar::refreshRequested, this, [this] { load(); });
    connect(toolbar_, &SftpToolbar::uploadRequested, this, [self] { sftpUploadAction(self); });
    connect(toolbar_, &SftpToolbar::downloadSelectedRequested, this, [self] { sftpDownloadSelectedAction(self); });
    connect(toolbar_, &SftpToolbar::cancelAllRequested, this, [this] { sftpCancelAllTransfers(*this); });
    connect(toolbar_, &SftpToolbar::filterEdited, this, &SftpSessionView::onFilterChanged);
    connect(toolbar_, &SftpToolbar::filterCleared, this, &SftpSessionView::clearFilter);
    connect(header_, &SftpHeaderRow::sortRequested, this, &SftpSessionView::toggleSort);
    connect(list_, &SftpEntryList::rowClicked, this, &SftpSessionView::onRowClicked);
    connect(list_, &SftpEntryList::rowDoubleClicked, this, &SftpSessionView::onRowDoubleClicked);
    connect(list_, &SftpEntryList::rowLongPressed, this, &SftpSessionView::onRowLongPressed);
    connect(list_, &SftpEntryList::downloadClicked, this,
            [this, self](int row) { sftpDownloadAction(self, model_->entry(row)); });
    connect(list_, &SftpEntryList::deleteClicked, this, [this](int row) { deleteEntry(model_->entry(row)); });
    if (queue_) {
        connect(queue_.get(), &SftpTransferQueue::tasksChanged, this, &SftpSessionView::refresh);
        connect(queue_.get(), &SftpTransferQueue::taskFinished, this, &SftpSessionView::onTransferFinished);
    }
    applyLayout();
    refresh();
}

SftpSessionView::~SftpSessionView() {
    // A scheduler supplied through the options may still hold the callback, so it is called off
    // here.
    if (cancelFilterDelay_) cancelFilterDelay_();
    // The queue bar, destroyed after this body, lets its finished tasks go, and the queue reports that change:
    // this screen no longer listens by then.
    if (queue_) disconnect(queue_.get(), nullptr, this, nullptr);
    // The transfers are the session's: they go on after the screen, and only the session's end cancels them.
}

std::shared_ptr<SftpSessionHandle> SftpSessionView::handle() const {
    // Null when there is no session, or when the session holds a handle of another kind.
    if (!session_) return nullptr;
    if (const auto* h = std::get_if<std::shared_ptr<SftpSessionHandle>>(&session_->handle)) return *h;
    return nullptr;
}

void SftpSessionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show loads the folder. Showing the screen again keeps the listing, filter and
    // selection as they were.
    if (started_) return;
    started_ = true;
    load();
}

void SftpSessionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

void SftpSessionView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), design::VirelPalette::of(this).background());
}

void SftpSessionView::applyLayout() {
    const SftpLayout layout = sftpLayoutFor(width());
    // The toolbar's own state is compared as well, so a layout it has not been given yet still
    // gets through when layout_ already has that value. Resizing within one layout ends here.
    if (layout == layout_ && toolbar_->state().layout == layout) return;
    layout_ = layout;
    list_->setLayoutMode(layout);
    refresh();
}

// Pushes the whole state to the child widgets in one pass and may be called at any time. It does
// not rebuild visible_, so its counts are those of the last recomputeVisible().
void SftpSessionView::refresh() {
    SftpToolbarState bar;
    bar.layout = layout_;
    bar.cwd = cwd_;
    bar.loading = loading_;
    bar.deleting = deleting_;
    bar.showHidden = showHidden_;
    bar.multiSelect = multiSelect_;
    bar.selected = static_cast<int>(selected_.size());
    bar.hasTransfers = queue_ && !queue_->tasks().isEmpty();
    bar.filtered = !filter_.isEmpty();
    toolbar_->setState(bar);
    pathLabel_->setText(cwd_);
    infoLabel_->setText(sftpInfoText(loading_, static_cast<int>(visible_.size()), static_cast<int>(entries_.size()),
                                     dirCount_, !filter_.isEmpty(), showHidden_));
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
    header_->setState(layout_, sort_);
    list_->setDeleting(deleting_);
    model_->setSelection(selected_, multiSelect_);
    if (loading_) {
        body_->setCurrentWidget(spinnerBox_);
    } else if (visible_.isEmpty()) {
        // Nothing visible has two causes: the folder has no entries at all, or the filter and the
        // hidden-file rule dropped each one.
        empty_->setText(entries_.isEmpty() ? QStringLiteral("空目录") : QStringLiteral("无匹配项"));
        body_->setCurrentWidget(empty_);
    } else {
        body_->setCurrentWidget(list_);
    }
}

void SftpSessionView::recomputeVisible() {
    SftpVisible v = sftpVisibleEntries(entries_, showHidden_, filter_, sort_.col, sort_.ascending);
    visible_ = std::move(v.entries);
    dirCount_ = v.dirCount;
    model_->setEntries(visible_);
}

// Lists cwd_ and shows the result or the error. Callers drop the returned task; a QCoro coroutine
// starts at once and runs on without it.
QCoro::Task<void> SftpSessionView::load() {
    // Each load takes a new number, and a result is used only while its number is the latest. If
    // load 3 is still waiting when load 4 starts, the answer to 3 finds loadGen_ at 4 and is
    // discarded, so a slow old folder cannot replace a newer one.
    const int generation = ++loadGen_;
    loading_ = true;
    error_.reset();
    refresh();
    QPointer<SftpSessionView> self(this);
    // A copy, because go() can change cwd_ while the listing is under way.
    const QString directory = cwd_;
    std::optional<QString> failure;
    try {
        std::shared_ptr<SftpFileService> files = container_.read(sftpFileServiceProvider);
        QCoro::Task<QList<SftpEntry>> listing = files->list(handle(), directory);
        QList<SftpEntry> entries = co_await std::move(listing);
        // self is tested first, as loadGen_ is a member and must not be read once the screen is
        // gone.
        if (!self || loadGen_ != generation) co_return;
        entries_ = std::move(entries);
        recomputeVisible();
    } catch (const std::exception& e) {
        // Only the text is kept here. The check below then covers success and failure alike before
        // any member is written.
        failure = failureText(e);
    }
    if (!self || loadGen_ != generation) co_return;
    if (failure) error_ = QStringLiteral("无法打开目录 ") + cwd_ + QLatin1Char('\n') + *failure;
    loading_ = false;
    refresh();
}

void SftpSessionView::go(const QString& path) {
    cwd_ = SftpPath::normalize(path);
    {
        // Emptying the field is no typing: the filter is cleared here at once, not after the delay.
        const QSignalBlocker quiet(toolbar_);
        toolbar_->filterField()->clear();
    }
    if (cancelFilterDelay_) cancelFilterDelay_();
    cancelFilterDelay_ = nullptr;
    filter_.clear();
    // Selected paths belong to the folder being left.
    selected_.clear();
    refresh();
    syncHandlePath();
    load();
}

void SftpSessionView::syncHandlePath() {
    // The constructor starts from this path, so a new screen over the same session opens in the
    // folder last visited.
    if (std::shared_ptr<SftpSessionHandle> h = handle()) h->cwd = cwd_;
}

void SftpSessionView::toggleSort(SftpSortCol col) {
    sort_ = sftpToggleSort(sort_, col);
    // Sorting works on the entries already fetched, so no new listing is requested.
    recomputeVisible();
    refresh();
}

void SftpSessionView::toggleSelect(const SftpEntry& entry) {
    // Removal is tried before the limit is looked at, so a full selection can still be reduced.
    if (selected_.contains(entry.path)) {
        selected_.remove(entry.path);
    } else if (selected_.size() < kMaxSelected) {
        selected_.insert(entry.path);
    } else {
        error_ = QStringLiteral("单次最多 50 项");
    }
    refresh();
}

void SftpSessionView::setShowHidden(bool show) {
    showHidden_ = show;
    recomputeVisible();
    refresh();
}

void SftpSessionView::setMultiSelect(bool on) {
    multiSelect_ = on;
    // Leaving the mode drops the selection, so no chosen paths stay behind without the mode that
    // shows them.
    if (!on) selected_.clear();
    refresh();
}

void SftpSessionView::leaveMultiSelect() {
    selected_.clear();
    multiSelect_ = false;
    refresh();
}

void SftpSessionView::setError(std::optional<QString> error) {
    error_ = std::move(error);
    refresh();
}

void SftpSessionView::onFilterChanged() {
    // Each edit calls off the pending call and starts the delay afresh, so typing "log" quickly
    // filters once, after the last letter.
    if (cancelFilterDelay_) cancelFilterDelay_();
    QPointer<SftpSessionView> self(this);
    cancelFilterDelay_ = options_.delayedCall(kFilterDelay, [self] {
        // The guard matters for a supplied scheduler, whose callback is not tied to this widget's
        // lifetime.
        if (self) self->applyFilter();
    });
}

void SftpSessionView::applyFilter() {
    // The delay has fired, so there is nothing left to cancel.
    cancelFilterDelay_ = nullptr;
    // sftpVisibleEntries() expects the filter trimmed and in lower case: " LOG " becomes "log". If
    // that equals the current filter, the model is left alone and not reset.
    const QString applied = toolbar_->filterField()->text().trimmed().toLower();
    if (applied == filter_) return;
    filter_ = applied;
    recomputeVisible();
    refresh();
}

void SftpSessionView::clearFilter() {
    {
        // Blocks the toolbar's signals while the field is emptied, so the change does not come
        // back as an edit and start a new delay.
        const QSignalBlocker quiet(toolbar_);
        toolbar_->filterField()->clear();
    }
    if (cancelFilterDelay_) cancelFilterDelay_();
    cancelFilterDelay_ = nullptr;
    filter_.clear();
    recomputeVisible();
    refresh();
}

void SftpSessionView::onRowClicked(int row) {
    // A copy, because go() below starts a load that can replace the model's entries.
    const SftpEntry entry = model_->entry(row);
    if (multiSelect_) {
        toggleSelect(entry);
    } else if (entry.isDir) {
        go(entry.path);
    }
}

void SftpSessionView::onRowDoubleClicked(int row) {
    const SftpEntry entry = model_->entry(row);
    // Directories are opened by onRowClicked(), and in multi-select a click means choosing, so
    // only a file outside that mode is downloaded. Nothing starts while a delete is running.
    if (entry.isDir || multiSelect_ || deleting_) return;
    sftpDownloadAction(QPointer<SftpSessionView>(this), entry);
}

void SftpSessionView::onRowLongPressed(int row) {
    const SftpEntry entry = model_->entry(row);
    // Set directly, as toggleSelect() ends in refresh(), which shows the new mode and the new
    // selection together.
    if (!multiSelect_) multiSelect_ = true;
    toggleSelect(entry);
}

void SftpSessionView::onTransferFinished(const QString& id) {
    // The queue may no longer know the id; then there is nothing to report.
    const std::shared_ptr<SftpTransferTask> task = queue_ ? queue_->task(id) : nullptr;
    if (!task) return;
    const bool upload = task->kind == SftpTransferKind::upload;
    if (task->status == SftpTransferStatus::failed || task->status == SftpTransferStatus::cancelled) {
        setError((upload ? QStringLiteral("上传失败：") : QStringLiteral("下载失败：")) + task->name);
        return;
    }
    // Only an upload into the folder on screen changes the listing: "/srv/a.txt" reloads while
    // cwd_ is "/srv", but not while it is "/tmp". A finished download needs no reload.
    if (upload && task->status == SftpTransferStatus::done && SftpPath::dirname(task->remotePath) == cwd_) load();
}

// Deletes one entry after checks and a confirmation. The entry is taken by value, so it lives in
// the coroutine and survives a reload of the model during the waits.
QCoro::Task<void> SftpSessionView::deleteEntry(SftpEntry entry) {
    if (deleting_) co_return;
    std::optional<QString> mismatch;
    try {
        // The path must be the one that the folder and the name give: in "/srv", "a.txt" has to be
        // "/srv/a.txt", and "/etc/a.txt" is refused. A path the helpers reject with ArgumentError
        // counts as a mismatch too; the empty string only marks that there is one.
        if (SftpPath::normalize(entry.path) != SftpPath::join(cwd_, entry.name)) mismatch = QString();
    } catch (const ArgumentError&) {
        mismatch = QString();
    }
    if (mismatch) {
        setError(QStringLiteral("路径校验失败：条目路径与当前目录不一致，已阻止删除"));
        co_return;
    }
    if (SftpPath::isDangerousTarget(entry.path)) {
        setError(QStringLiteral("敏感系统路径，已禁止删除：") + entry.path);
        co_return;
    }
    QPointer<SftpSessionView> self(this);
    auto* dialog = new DeleteConfirmDialog(entry, window());
    // The dialog belongs to the window, not to this screen, so it can outlive it. Rejecting it
    // when the screen goes ends the wait below.
    connect(this, &QObject::destroyed, dialog, &QDialog::reject);
    QCoro::Task<std::optional<int>> asking = design::showModal(dialog, design::OutsideTap::ignore);
    const std::optional<int> answer = co_await std::move(asking);
    // A closed screen, a missing answer and a refusal all end here, before deleting_ is set, so
    // there is nothing to undo.
    if (!self || !answer || *answer != QDialog::Accepted) co_return;
    deleting_ = true;
    error_.reset();
    refresh();
    std::optional<QString> failure;
    try {
        std::shared_ptr<SftpFileService> files = container_.read(sftpFileServiceProvider);
        QCoro::Task<std::shared_ptr<SshSftpAdapter>> adapting = files->adapter();
        co_await std::move(adapting);
        if (!self) co_return;
        // The folder can change while the adapter is awaited, so it is compared again just before
        // the request. Throwing leads to the shared ending below, which shows the message and
        // resets deleting_.
        if (SftpPath::dirname(entry.path) != cwd_) {
            throw VirelException(QStringLiteral("目录已切换，删除已取消"), QStringLiteral("path_changed"));
        }
        if (entry.isDir) {
            QCoro::Task<void> removing = files->deleteEmptyDir(handle(), entry.path);
            co_await std::move(removing);
        } else {
            QCoro::Task<void> removing = files->deleteFile(handle(), entry.path);
            co_await std::move(removing);
        }
        if (!self) co_return;
        // Returns at its first wait, so deleting_ is reset below without waiting for the new
        // listing.
        load();
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self) co_return;
    if (failure) error_ = QStringLiteral("删除失败：") + *failure;
    // Success and failure both pass here. Once deleting_ is set, the early returns above are taken
    // only when the screen is gone, so the flag cannot stay set on a live one.
    deleting_ = false;
    refresh();
}

}  // namespace virel
