#pragma once

#include "app/domain/ops/ops_command.h"
#include "app/features/ssh/ops_assistant/ops_paste_target.h"
#include "virel_design/src/controls/virel_dialog_shell.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QScrollArea;

namespace virel {

class OpsAssistantMark;
class SshTerminalHandle;
class OpsCategoryChip;
class OpsCommandTile;
class OpsDangerConfirm;
namespace design {
class VirelLabel;
}

// The operations assistant over an SSH terminal: the command catalogue filtered by a category chip and a search
// text; each row copies its command to the clipboard or fills it into the session's terminal, where the user
// edits and runs it. A danger command asks first. Short notices ("已复制", "会话已断开") show in the title row
// for 900 ms. Open it with open() (or showOpsAssistantDialog); it never runs an event loop of its own.
class OpsAssistantDialog : public design::VirelDialogShell {
    Q_OBJECT
  public:
    static constexpr double kMaxWidth = 640;
    static constexpr std::chrono::milliseconds kFlashDuration{900};

    // Runs the callback once after the delay. The default is a single-shot timer owned by the dialog; tests pass
    // one that they advance themselves.
    using DelayedCall = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;

    OpsAssistantDialog(std::shared_ptr<OpsPasteTarget> handle, QWidget* parent, DelayedCall delayedCall = {});
    ~OpsAssistantDialog() override;

    const QString& category() const { return category_; }
    const QString& query() const { return query_; }
    const std::optional<QString>& flash() const { return flash_; }
    int flashSeq() const { return flashSeq_; }

    // The rows the list shows, in catalogue order.
    QList<OpsCommand> visibleCommands() const;

    QLineEdit* searchField() const;
    OpsCategoryChip* chip(const QString& category) const;
    // The row of a catalogue command, shown or not; nullptr for a text the catalogue does not hold.
    OpsCommandTile* tile(const QString& command) const;
    // "无匹配", shown in place of the list when no row passes.
    design::VirelLabel* emptyNotice() const { return empty_; }
    design::VirelLabel* flashLabel() const { return flashLabel_; }
    OpsAssistantMark* mark() const { return mark_; }
    // The danger question while it is open.
    OpsDangerConfirm* pendingConfirm() const;

    void setCategory(const QString& category);
    // Puts the command on the system clipboard as plain text (no time limit) and shows "已复制".
    void copyCommand(const OpsCommand& command);
    // Fills the command into the terminal (after the danger question) and closes the assistant.
    QCoro::Task<void> fillIn(OpsCommand command);

  public slots:
    void done(int result) override;

  private:
    void applyFilter();
    void showFlash(const QString& text);

    std::shared_ptr<OpsPasteTarget> handle_;
    DelayedCall delayedCall_;
    QString category_;
    QString query_;
    std::optional<QString> flash_;
    int flashSeq_ = 0;

    QLineEdit* search_ = nullptr;
    QList<OpsCategoryChip*> chips_;
    QList<OpsCommandTile*> tiles_;
    QList<QWidget*> dividers_;
    QScrollArea* list_ = nullptr;
    design::VirelLabel* empty_ = nullptr;
    QWidget* flashBox_ = nullptr;
    design::VirelLabel* flashLabel_ = nullptr;
    OpsAssistantMark* mark_ = nullptr;
    QPointer<OpsDangerConfirm> confirm_;
};

// Opens the assistant for the session's handle as a modal dialog over parent and completes when it has closed,
// or when it was taken down with its parent.
QCoro::Task<void> showOpsAssistantDialog(QWidget* parent, std::shared_ptr<SshTerminalHandle> handle);
// The same for any session the assistant can fill commands into.
QCoro::Task<void> showOpsAssistantDialog(QWidget* parent, std::shared_ptr<OpsPasteTarget> target);

}  // namespace virel
