#pragma once

#include "app/application/sessions/sftp_transfer_queue.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QScrollArea;

namespace virel {

class SftpTransferQueue;
namespace design {
class IconButton;
}

// One transfer's chip: "↓ name 37% running", danger-coloured once failed, amber otherwise; a running task's
// chip ends with a cancel button. It reads its task when it paints, so any number of progress reports between
// two frames cost one repaint of this chip alone.
class QueueChip : public QWidget {
    Q_OBJECT
  public:
    QueueChip(std::shared_ptr<SftpTransferTask> task, QWidget* parent = nullptr);

    const std::shared_ptr<SftpTransferTask>& task() const { return task_; }
    QString text() const;
    // Shown only while the task runs.
    design::IconButton* cancelButton() const { return cancel_; }
    // The task changed: the cancel button follows its status, the text is repainted with the next frame.
    void taskChanged();

    QSize sizeHint() const override;

  signals:
    void cancelRequested(const QString& id);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::shared_ptr<SftpTransferTask> task_;
    design::IconButton* cancel_;
};

// The strip of transfer chips under the information line, 36 high and scrolling sideways; absent while the
// session has no transfers. It shows the session's queue as it is, also when the screen was built again while
// transfers ran. The finished tasks it has shown go with it: the next screen starts without them.
class QueueBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 36;

    QueueBar(std::shared_ptr<SftpTransferQueue> queue, QWidget* parent = nullptr);
    ~QueueBar() override;

    QList<QueueChip*> chips() const;
    QueueChip* chip(const QString& id) const { return chips_.value(id); }

  private:
    void rebuild();

    std::shared_ptr<SftpTransferQueue> queue_;
    QScrollArea* area_;
    QWidget* strip_;
    QHBoxLayout* row_;
    QHash<QString, QueueChip*> chips_;
    QSet<QString> shown_;
};

// "queued", "running", "done", "failed", "cancelled"
QString sftpTransferStatusName(SftpTransferStatus status);

}  // namespace virel
