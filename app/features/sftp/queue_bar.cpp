/*
 * Shows a transfer queue as a row of chips that follow it live. The queue's tasksChanged leads to
 * rebuild, which matches chips to tasks by id, while taskChanged refreshes just the chip with that
 * id. Chips share the task objects with the queue and hold no copy of progress or status, so they
 * need a taskChanged call to show new values. A click on a chip's cancel button travels back as
 * cancelRequested to the queue's cancel.
 */
#include "app/features/sftp/queue_bar.h"

#include "app/application/sessions/sftp_transfer_queue.h"
#include "app/features/sftp/sftp_icon_look.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace virel {
namespace {

constexpr int kChipPad = 10;
constexpr int kCancelSize = 22;

QString chipText(const SftpTransferTask& task, double progress, const QString& status) {
    const QString arrow = task.kind == SftpTransferKind::upload ? QStringLiteral("↑") : QStringLiteral("↓");
    // Rounding down keeps "100%" for a task that is really complete: 0.378 gives 37 and 0.999
    // gives 99. The clamp keeps a progress outside 0 to 1 from showing as a negative number or
    // more than 100.
    const int percent = static_cast<int>(std::floor(std::clamp(progress, 0.0, 1.0) * 100.0));
    return arrow + QLatin1Char(' ') + task.name + QLatin1Char(' ') + QString::number(percent) + QStringLiteral("% ") +
           status;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new status is not handled; a value
// outside the enum would read "cancelled".
QString sftpTransferStatusName(SftpTransferStatus status) {
    switch (status) {
        case SftpTransferStatus::queued:
            return QStringLiteral("queued");
        case SftpTransferStatus::running:
            return QStringLiteral("running");
        case SftpTransferStatus::done:
            return QStringLiteral("done");
        case SftpTransferStatus::failed:
            return QStringLiteral("failed");
        case SftpTransferStatus::cancelled:
            break;
    }
    return QStringLiteral("cancelled");
}

QueueChip::QueueChip(std::shared_ptr<SftpTransferTask> task, QWidget* parent)
    : QWidget(parent), task_(std::move(task)) {
    setObjectName(QStringLiteral("sftpQueueChip"));
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    cancel_ = new design::IconButton(design::VirelIcon::material(QStringLiteral("close")),
                                     design::VirelColorRole::textSecondary, QStringLiteral("取消"),
                                     sftpIconLook(kCancelSize, 14), {}, this);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { emit cancelRequested(task_->id); });
    // A new child counts as visible until it is hidden, so this first call takes the button away
    // from a task that is not running.
    taskChanged();
}

QString QueueChip::text() const { return chipText(*task_, task_->progress, sftpTransferStatusName(task_->status)); }

void QueueChip::taskChanged() {
    const bool running = task_->status == SftpTransferStatus::running;
    // isVisibleTo tells the button's own state even while the chip or its bar is hidden; isVisible
    // would be false then and the comparison would go wrong.
    if (cancel_->isVisibleTo(this) != running) {
        cancel_->setVisible(running);
        // sizeHint includes the button only while the task runs, so the layout has to ask for the
        // width again.
        updateGeometry();
    }
    update();
}

QSize QueueChip::sizeHint() const {
    // As wide as the widest text the task can show, so that the chip keeps its place while the numbers change.
    const QFontMetrics metrics(design::interfaceFont(11));
    // The measured text is the one for progress 1.0 and "cancelled", whatever the task's state.
    // The same chipText builds the painted text, so a change of its format is measured too.
    const int text = metrics.horizontalAdvance(chipText(*task_, 1.0, QStringLiteral("cancelled")));
    const int cancel = task_->status == SftpTransferStatus::running ? kCancelSize + 2 : 0;
    return QSize(kChipPad + text + kChipPad + cancel, 26);
}

void QueueChip::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.border(), 1));
    p.setBrush(palette.panel());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setFont(design::interfaceFont(11));
    p.setPen(task_->status == SftpTransferStatus::failed ? palette.danger() : palette.amber());
    // The text stops 10 + 24 = 34 px before the right edge, and the button covers the pixels from
    // 26 to 4 before it, which leaves 8 px between them.
    const int right = cancel_->isVisibleTo(this) ? kCancelSize + 2 : 0;
    p.drawText(rect().adjusted(kChipPad, 0, -kChipPad - right, 0),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    if (cancel_->isVisibleTo(this)) cancel_->move(width() - kCancelSize - 4, (height() - kCancelSize) / 2);
}

QueueBar::QueueBar(std::shared_ptr<SftpTransferQueue> queue, QWidget* parent)
    : QWidget(parent), queue_(std::move(queue)) {
    setObjectName(QStringLiteral("sftpQueueBar"));
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    area_ = new QScrollArea(this);
    area_->setFrameShape(QFrame::NoFrame);
    // No bar across the chips: the strip scrolls sideways under the wheel.
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setWidgetResizable(true);
    area_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area_->viewport()->setAutoFillBackground(false);
    strip_ = new QWidget;
    strip_->setAutoFillBackground(false);
    row_ = new QHBoxLayout(strip_);
    row_->setContentsMargins(10, 5, 10, 5);
    row_->setSpacing(6);
    // The stretch takes up the free width, so the chips stay together at the left.
    row_->addStretch(1);
    area_->setWidget(strip_);
    layout->addWidget(area_);
    if (queue_) {
        connect(queue_.get(), &SftpTransferQueue::tasksChanged, this, &QueueBar::rebuild);
        connect(queue_.get(), &SftpTransferQueue::taskChanged, this, [this](const QString& id) {
            if (QueueChip* c = chips_.value(id)) c->taskChanged();
        });
    }
    // The queue may already hold tasks when the bar is built, and no signal would announce them.
    rebuild();
}

// The signals are cut first, so nothing the queue emits while releasing can reach a bar that is
// being destroyed. shown_ holds the id of every task that ever had a chip here.
QueueBar::~QueueBar() {
    if (queue_) {
        disconnect(queue_.get(), nullptr, this, nullptr);
        queue_->releaseFinished(shown_);
    }
}

QList<QueueChip*> QueueBar::chips() const {
    QList<QueueChip*> list;
    if (!queue_) return list;
    for (const auto& t : queue_->tasks()) {
        if (QueueChip* c = chips_.value(t->id)) list.append(c);
    }
    return list;
}

// Chips of tasks still in the queue are taken over from chips_ into kept, and only new ids get a
// new chip. Without a queue the list is empty and the bar hides.
void QueueBar::rebuild() {
    const QList<std::shared_ptr<SftpTransferTask>> tasks =
        queue_ ? queue_->tasks() : QList<std::shared_ptr<SftpTransferTask>>{};
    QHash<QString, QueueChip*> kept;
    for (const auto& t : tasks) {
        QueueChip* c = chips_.take(t->id);
        if (!c) {
            c = new QueueChip(t, strip_);
            connect(c, &QueueChip::cancelRequested, this, [this](const QString& id) {
                if (queue_) queue_->cancel(id);
            });
        }
        kept.insert(t->id, c);
        shown_.insert(t->id);
    }
    // The loop above took out each chip still wanted, so what remains in chips_ belongs to tasks
    // that have left the queue.
    for (QueueChip* gone : chips_) delete gone;
    chips_ = kept;
    // The chips in the queue's order, then the stretch.
    while (QLayoutItem* item = row_->takeAt(0)) delete item;
    for (const auto& t : tasks) row_->addWidget(chips_.value(t->id));
    row_->addStretch(1);
    setVisible(!tasks.isEmpty());
}

}  // namespace virel
