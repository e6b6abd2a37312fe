/*
 * Shows a catalogue of commands that can be narrowed by category and search text, copied, or
 * pasted into a session. The rows are built once, in the constructor; the chips and the search
 * field change category_ and query_, and applyFilter turns those two into shown and hidden rows.
 * Copying keeps the dialog open and flashes a notice, while filling in pastes the command and
 * closes the dialog. fillIn is a coroutine that may wait for an answer, so it checks the dialog
 * and the session again afterwards. showOpsAssistantDialog opens the dialog and completes when it
 * has ended.
 */
#include "app/features/ssh/ops_assistant/ops_assistant_dialog.h"

#include "app/domain/ops/ops_command_catalog.h"
#include "app/features/ssh/ops_assistant/ops_assistant_mark.h"
#include "app/features/ssh/ops_assistant/ops_category_chip.h"
#include "app/features/ssh/ops_assistant/ops_command_tile.h"
#include "app/features/ssh/ops_assistant/ops_danger_confirm.h"
#include "app/features/ssh/ops_assistant/ops_search_field.h"
#include "app/features/ssh/ops_assistant/ssh_handle_paste_target.h"
#include "virel_design/src/controls/divider_line.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace virel {
namespace {

constexpr int kAssistantGap = 8;
constexpr int kChipBarHeight = 36;
constexpr int kChipSpacing = 6;
constexpr int kFlashGap = 8;
constexpr int kMarkSize = 18;
constexpr double kDividerAlpha = 0.6;
// The body lines up with the title row's insets.
constexpr QMargins kBodyMargins{14, 0, 14, 14};

QString disconnectedText() { return QStringLiteral("会话已断开"); }

// The chip row scrolls sideways; a plain wheel turn scrolls it too, since it has no vertical extent.
class ChipBar : public QScrollArea {
  public:
    explicit ChipBar(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setFixedHeight(kChipBarHeight);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        viewport()->setAutoFillBackground(false);
    }

  protected:
    void wheelEvent(QWheelEvent* event) override {
        QScrollBar* bar = horizontalScrollBar();
        const QPoint delta = event->angleDelta();
        // A sideways delta wins over a vertical one. One usual wheel notch down is -120, which
        // moves the row 60 pixels to the right.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        // When all chips fit, the maximum is 0 and the event goes on to the base class instead of
        // being swallowed here.
        if (bar->maximum() > 0 && step != 0) {
            bar->setValue(bar->value() - step / 2);
            event->accept();
            return;
        }
        QScrollArea::wheelEvent(event);
    }
};

// The list's scroll area asks for the height of the whole catalogue, so that the dialog keeps its height while
// the filter narrows the rows (within the dialog's bounds the list then fills what remains).
class CommandList : public QScrollArea {
  public:
    explicit CommandList(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        viewport()->setAutoFillBackground(false);
    }

    void setRows(QWidget* content, const QList<QWidget*>& rows) {
        // setWidget comes first: it turns the content's background fill on, which the next line
        // takes back, and eventFilter compares against widget().
        setWidget(content);
        content->setAutoFillBackground(false);
        content->installEventFilter(this);
        rows_ = rows;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Rows shown or hidden change the content's layout, which a resizable scroll area only follows on a
        // layout request of its own: without it the content keeps its old height (and its scroll range).
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            // Posted, not sent: a filter sees the event before the content does, so the scroll
            // area must follow up only after the content has handled its own request.
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        }
        return QScrollArea::eventFilter(watched, event);
    }

    QSize sizeHint() const override {
        int h = 0;
        // Adds up hidden rows as well, which is what keeps the height steady under a filter. Every
        // widget that takes height in the list therefore has to be in rows_, dividers included.
        for (const QWidget* row : rows_) h += row->sizeHint().height();
        return QSize(QScrollArea::sizeHint().width(), h);
    }
    // Lets the layout squeeze the list below its large size hint, so that a long catalogue scrolls
    // instead of forcing the dialog taller.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

  private:
    QList<QWidget*> rows_;
};

QWidget* transparentContent(QWidget* parent) {
    auto* content = new QWidget(parent);
    content->setAutoFillBackground(false);
    return content;
}

// QScrollArea::setWidget makes its content fill its background; the panel's gradient shows through here.
void setScrollContent(QScrollArea* area, QWidget* content) {
    area->setWidget(content);
    content->setAutoFillBackground(false);
}

}  // namespace

OpsAssistantDialog::OpsAssistantDialog(std::shared_ptr<OpsPasteTarget> handle, QWidget* parent, DelayedCall delayedCall)
    : VirelDialogShell(QStringLiteral("运维助手"), new QWidget, nullptr, nullptr, kMaxWidth, parent),
      handle_(std::move(handle)),
      delayedCall_(std::move(delayedCall)),
      category_(OpsCommandCatalog::allCategory()) {
    setObjectName(QStringLiteral("opsAssistantDialog"));
    // A caller may pass its own way to delay a call. The default timer has the dialog as its
    // context, so a pending call is dropped when the dialog is destroyed.
    if (!delayedCall_) {
        delayedCall_ = [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            QTimer::singleShot(delay, this, std::move(callback));
        };
    }

    // Title row: the notice, 8 before the glyph.
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(0);
    flashBox_ = new QWidget(trailing);
    auto* flashRow = new QHBoxLayout(flashBox_);
    // The gap to the glyph is a margin inside the box, so it disappears together with the notice
    // when the box is hidden.
    flashRow->setContentsMargins(0, 0, kFlashGap, 0);
    flashRow->setSpacing(0);
    flashLabel_ =
        new design::VirelLabel(QString(), design::interfaceFont(11), design::VirelColorRole::success, flashBox_);
    flashLabel_->setObjectName(QStringLiteral("opsFlash"));
    flashRow->addWidget(flashLabel_);
    flashBox_->hide();
    trailingRow->addWidget(flashBox_, 0, Qt::AlignVCenter);
    mark_ = new OpsAssistantMark(kMarkSize, true, false, trailing);
    trailingRow->addWidget(mark_, 0, Qt::AlignVCenter);
    panel()->setTrailing(trailing);

    QWidget* body = panel()->child();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(kBodyMargins);
    column->setSpacing(0);

    search_ = new OpsSearchField(body);
    column->addWidget(search_);
    // The text is stored before filtering, because applyFilter reads query_ and not the field.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        applyFilter();
    });

    column->addSpacing(kAssistantGap);
    auto* chipBar = new ChipBar(body);
    QWidget* chipRow = transparentContent(chipBar);
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(kChipSpacing);
    QStringList categories{OpsCommandCatalog::allCategory()};
    categories += OpsCommandCatalog::categories();
    for (const QString& category : categories) {
        auto* chip = new OpsCategoryChip(category, chipRow);
        chip->setSelected(category == category_);
        // The category is captured by value, since the loop's reference is gone by the time of a
        // click.
        connect(chip, &QAbstractButton::clicked, this, [this, category] { setCategory(category); });
        chipLayout->addWidget(chip, 0, Qt::AlignVCenter);
        chips_.append(chip);
    }
    chipLayout->addStretch(1);
    setScrollContent(chipBar, chipRow);
    column->addWidget(chipBar);

    column->addSpacing(kAssistantGap);
    auto* stack = new QStackedWidget(body);
    auto* list = new CommandList(stack);
    list_ = list;
    QWidget* rows = transparentContent(list);
    auto* rowLayout = new QVBoxLayout(rows);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    QList<QWidget*> sized;
    // Each command adds one divider and one tile, so the same index in dividers_ and tiles_
    // belongs to the same command; applyFilter relies on that. The callbacks keep their own copy
    // of the command.
    for (const OpsCommand& command : OpsCommandCatalog::commands()) {
        auto* divider = new design::DividerLine(rows, kDividerAlpha);
        rowLayout->addWidget(divider);
        dividers_.append(divider);
        auto* tile = new OpsCommandTile(
            command, [this, command] { copyCommand(command); }, [this, command] { fillIn(command); }, rows);
        rowLayout->addWidget(tile);
        tiles_.append(tile);
        sized << divider << tile;
    }
    rowLayout->addStretch(1);
    list->setRows(rows, sized);
    // The order of the pages matters: applyFilter picks index 0 for the list and index 1 for the
    // page that says nothing matches.
    stack->addWidget(list);
    empty_ = new design::VirelLabel(QStringLiteral("无匹配"), design::interfaceFont(13),
                                    design::VirelColorRole::textMuted, stack);
    empty_->setObjectName(QStringLiteral("opsNoMatch"));
    empty_->setAlignment(Qt::AlignHCenter);
    auto* emptyPage = transparentContent(stack);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(empty_, 0, Qt::AlignCenter);
    stack->addWidget(emptyPage);
    column->addWidget(stack, 1);

    // Runs last because it needs the tiles, the dividers and both pages of the stack. It also
    // hides the divider above the first row.
    applyFilter();
}

OpsAssistantDialog::~OpsAssistantDialog() = default;

QLineEdit* OpsAssistantDialog::searchField() const { return search_; }

OpsDangerConfirm* OpsAssistantDialog::pendingConfirm() const { return confirm_; }

OpsCategoryChip* OpsAssistantDialog::chip(const QString& category) const {
    for (OpsCategoryChip* c : chips_) {
        if (c->category() == category) return c;
    }
    return nullptr;
}

// Looks for the exact command text and gives the first match, or null. Hidden tiles are found too.
OpsCommandTile* OpsAssistantDialog::tile(const QString& command) const {
    for (OpsCommandTile* t : tiles_) {
        if (t->command().command == command) return t;
    }
    return nullptr;
}

QList<OpsCommand> OpsAssistantDialog::visibleCommands() const {
    QList<OpsCommand> out;
    for (const OpsCommandTile* t : tiles_) {
        // isHidden reads the tile's own flag as set by applyFilter. isVisible would be false for
        // every tile while the dialog itself is not shown.
        if (!t->isHidden()) out.append(t->command());
    }
    return out;
}

void OpsAssistantDialog::setCategory(const QString& category) {
    // The selected chip's tap lands here too and keeps it: there is no way to deselect every chip.
    category_ = category;
    for (OpsCategoryChip* c : chips_) c->setSelected(c->category() == category_);
    applyFilter();
}

void OpsAssistantDialog::applyFilter() {
    // Walks the tiles and the filter's result side by side, moving on in the result only on a
    // match. With four tiles and a result holding the second and fourth, the first is hidden, the
    // second matches, the third is hidden and the fourth matches. This needs both in the same
    // order: a result out of order would leave its remaining commands hidden.
    const QList<OpsCommand> visible = OpsCommandCatalog::filter(category_, query_);
    // The rows are built once per catalogue command and shown or hidden, so a keystroke costs no rebuild of
    // widgets; the catalogue order of the tiles is the filter's order.
    qsizetype next = 0;
    bool first = true;
    for (qsizetype i = 0; i < tiles_.size(); ++i) {
        const bool shown = next < visible.size() && tiles_[i]->command() == visible[next];
        if (shown) ++next;
        tiles_[i]->setVisible(shown);
        // A divider belongs above its tile, so the first tile shown goes without one, whichever
        // tile that is under the current filter.
        dividers_[i]->setVisible(shown && !first);
        if (shown) first = false;
    }
    // The cast holds because the constructor added the list to the stack as a page, which makes
    // the stack its parent.
    auto* stack = static_cast<QStackedWidget*>(list_->parentWidget());
    stack->setCurrentIndex(visible.isEmpty() ? 1 : 0);
}

void OpsAssistantDialog::showFlash(const QString& text) {
    const int seq = ++flashSeq_;
    flash_ = text;
    flashLabel_->setText(text);
    flashBox_->show();
    // A delayedCall_ passed in from outside may run its callback after the dialog is gone, so the
    // callback holds a guarded pointer and tests it before touching a member.
    QPointer<OpsAssistantDialog> self(this);
    delayedCall_(kFlashDuration, [self, seq] {
        // Only the newest notice clears itself: an older one's timer finds a newer number and leaves it.
        if (!self || !self->isVisible() || self->flashSeq_ != seq) return;
        self->flash_.reset();
        self->flashLabel_->setText(QString());
        self->flashBox_->hide();
    });
}

void OpsAssistantDialog::copyCommand(const OpsCommand& command) {
    // A command is no secret: plain text, left on the clipboard for as long as the user wants it.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(command.command);
    // The notice is shown only while the dialog is on screen; the copy itself takes place either
    // way.
    if (isVisible()) showFlash(QStringLiteral("已复制"));
}

// The command is taken by value: the coroutine keeps its own copy, which is still there after the
// wait even if the tile that started it is not.
QCoro::Task<void> OpsAssistantDialog::fillIn(OpsCommand command) {
    QPointer<OpsAssistantDialog> self(this);
    if (confirm_) co_return;  // one question at a time
    // Checked before any question is asked, so that nobody has to confirm a command for a session
    // that has already closed.
    if (!handle_ || handle_->isClosed()) {
        if (isVisible()) showFlash(disconnectedText());
        co_return;
    }
    // Only commands of this risk ask first; the others go straight to the paste below.
    if (command.risk == OpsRisk::danger) {
        // The question is a child of the dialog and opens without blocking. It deletes itself once
        // finished, so it need not be deleted after the wait.
        auto* confirm = new OpsDangerConfirm(command.command, this);
        connect(confirm, &QDialog::finished, confirm, &QObject::deleteLater);
        confirm_ = confirm;
        confirm->open();
        QCoro::Task<std::optional<int>> answering = design::dialogOutcome(confirm);
        const std::optional<int> answer = co_await std::move(answering);
        // The dialog may have been destroyed during the wait. This test has to come before
        // confirm_ or any other member is used.
        if (!self) co_return;
        // Cleared before accept() is reached, so that done() finds no open question to reject, and
        // so that a later fillIn is not turned away.
        confirm_ = nullptr;
        // An answer without a value also differs from Accepted, so a question that was destroyed
        // counts as a no. A yes is dropped as well if the dialog is no longer on screen.
        if (answer != QDialog::Accepted || !isVisible()) co_return;
        // The session may have dropped while the question stood.
        if (!handle_ || handle_->isClosed()) {
            showFlash(disconnectedText());
            co_return;
        }
    }
    // Reached only with a session that was open at the last check. accept() then closes the dialog
    // through done().
    handle_->pasteInput(command.command);
    accept();
}

void OpsAssistantDialog::done(int result) {
    // A question still open goes with the assistant; its wait then ends as a no.
    if (confirm_) confirm_->reject();
    // Comes after the question was rejected, so the question does not outlast the dialog it
    // belongs to.
    VirelDialogShell::done(result);
}

QCoro::Task<void> showOpsAssistantDialog(QWidget* parent, std::shared_ptr<SshTerminalHandle> handle) {
    // Wraps the terminal handle in a paste target, whose type selects the other overload, and
    // completes when that one does.
    QCoro::Task<void> showing =
        showOpsAssistantDialog(parent, std::make_shared<SshHandlePasteTarget>(std::move(handle)));
    co_await std::move(showing);
}

QCoro::Task<void> showOpsAssistantDialog(QWidget* parent, std::shared_ptr<OpsPasteTarget> target) {
    auto* dialog = new OpsAssistantDialog(std::move(target), parent);
    // The dialog deletes itself after it finishes; otherwise each one opened would stay alive as a
    // child of the parent. Deletion is deferred to the event loop, so it does not happen in the
    // middle of the finished signal.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
    QCoro::Task<std::optional<int>> closing = design::dialogOutcome(dialog);
    // Waits only for the end: the result code is dropped, since pasting has already been done
    // inside the dialog.
    co_await std::move(closing);
}

}  // namespace virel
