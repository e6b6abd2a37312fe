#pragma once

#include "app/application/sessions/live_session.h"
#include "app/application/sessions/sftp_file_service.h"
#include "app/features/sftp/sftp_listing.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace virel {

class FilePicker;
class ProviderContainer;
class QueueBar;
class SftpEntryList;
class SftpEntryModel;
class SftpHeaderRow;
class SftpSessionHandle;
class SftpToolbar;
class SftpTransferQueue;
namespace design {
class BusySpinner;
class VirelLabel;
}  // namespace design

// The working screen of a ready SFTP session: one remote folder at a time, with breadcrumbs, a name filter, a
// sortable list whose columns follow the width, deletes behind two guards and a typed confirmation, and the
// session's transfer queue (sftp_transfer_actions.h). The current folder is written back into the session's
// handle, so that a screen built again later opens where this one was. It never closes the handle.
class SftpSessionView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxSelected = 50;
    static constexpr std::chrono::milliseconds kFilterDelay{120};

    // Runs the callback once after the delay unless the returned function is called first; tests pass one they
    // fire themselves.
    using DelayedCall =
        std::function<std::function<void()>(std::chrono::milliseconds delay, std::function<void()> callback)>;
    struct Options {
        DelayedCall delayedCall;
    };

    SftpSessionView(ProviderContainer& container, std::shared_ptr<const LiveSession> session, QWidget* parent = nullptr,
                    Options options = {});
    ~SftpSessionView() override;

    ProviderContainer& container() const { return container_; }
    // The session's handle right now, or nothing when it has none (or one of another kind).
    std::shared_ptr<SftpSessionHandle> handle() const;
    // The session's transfers (nothing without a handle).
    const std::shared_ptr<SftpTransferQueue>& transfers() const { return queue_; }

    // The state.
    const QString& cwd() const { return cwd_; }
    const QList<SftpEntry>& entries() const { return entries_; }
    const QList<SftpEntry>& visible() const { return visible_; }
    int dirCount() const { return dirCount_; }
    bool isLoading() const { return loading_; }
    bool isDeleting() const { return deleting_; }
    const std::optional<QString>& error() const { return error_; }
    const QSet<QString>& selected() const { return selected_; }
    SftpSort sort() const { return sort_; }
    bool showHidden() const { return showHidden_; }
    bool multiSelect() const { return multiSelect_; }
    const QString& filter() const { return filter_; }
    SftpLayout layoutMode() const { return layout_; }

    // The parts.
    SftpToolbar* toolbar() const { return toolbar_; }
    design::VirelLabel* pathLabel() const { return pathLabel_; }
    design::VirelLabel* infoLabel() const { return infoLabel_; }
    QueueBar* queueBar() const { return queueBar_; }
    QLabel* errorLabel() const { return errorLabel_; }
    SftpHeaderRow* headerRow() const { return header_; }
    SftpEntryList* list() const { return list_; }
    design::BusySpinner* spinner() const { return spinner_; }
    design::VirelLabel* emptyLabel() const { return empty_; }

    // The screen's operations, public for its parts, the transfer actions and tests.
    QCoro::Task<void> load();
    void go(const QString& path);
    void toggleSort(SftpSortCol col);
    void toggleSelect(const SftpEntry& entry);
    void setShowHidden(bool show);
    void setMultiSelect(bool on);
    // The selection cleared and multi-select mode left, in one rebuild (after a batch download).
    void leaveMultiSelect();
    QCoro::Task<void> deleteEntry(SftpEntry entry);
    void setError(std::optional<QString> error);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void recomputeVisible();
    void refresh();
    void applyLayout();
    void syncHandlePath();
    void onFilterChanged();
    void applyFilter();
    void clearFilter();
    void onRowClicked(int row);
    void onRowDoubleClicked(int row);
    void onRowLongPressed(int row);
    void onTransferFinished(const QString& id);

    ProviderContainer& container_;
    Options options_;
    std::shared_ptr<const LiveSession> session_;
    std::shared_ptr<SftpTransferQueue> queue_;
    bool started_ = false;

    QString cwd_ = QStringLiteral("/");
    QList<SftpEntry> entries_;
    QList<SftpEntry> visible_;
    int dirCount_ = 0;
    bool loading_ = true;
    bool deleting_ = false;
    std::optional<QString> error_;
    QSet<QString> selected_;
    int loadGen_ = 0;
    SftpSort sort_;
    bool showHidden_ = true;
    bool multiSelect_ = false;
    QString filter_;
    std::function<void()> cancelFilterDelay_;
    SftpLayout layout_ = SftpLayout::full;

    SftpToolbar* toolbar_;
    design::VirelLabel* pathLabel_;
    design::VirelLabel* infoLabel_;
    QueueBar* queueBar_;
    QLabel* errorLabel_;
    SftpHeaderRow* header_;
    QStackedLayout* body_;
    design::BusySpinner* spinner_;
    QWidget* spinnerBox_;
    design::VirelLabel* empty_;
    SftpEntryModel* model_;
    SftpEntryList* list_;
};

}  // namespace virel
