/*
 * Lays out the Redis screen: the key list on the left, and on the right the banners, the command
 * field with its run button and the grid for the reply. User input leaves through the Actions
 * callbacks, and what is shown comes back through present, which compares with what is already
 * displayed and updates only what differs. The run button does nothing until the first present
 * gives it a handler.
 */
#include "app/features/database/redis_layout.h"

#include "app/features/database/busy_banner.h"
#include "app/features/database/database_icons.h"
#include "app/features/database/db_filter_field.h"
#include "app/features/database/db_icon_look.h"
#include "app/features/database/error_banner.h"
#include "app/features/database/result_grid.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace virel {
namespace {

using design::VirelColorRole;

const QString kReplyColumn = QStringLiteral("result");

}  // namespace

// Both banners are made by the caller and must not be null. They are moved under this widget's
// console area, so Qt deletes them along with it. Any callback in actions may be empty; each is
// tested before it is called.
RedisLayout::RedisLayout(Actions actions, BusyBanner* busyBanner, ErrorBanner* errorBanner, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* keyPane = new QWidget(this);
    keyPane->setFixedWidth(kKeyPaneWidth);
    auto* keyColumn = new QVBoxLayout(keyPane);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    keyColumn->setSpacing(0);
    auto* title = new QHBoxLayout;
    title->setContentsMargins(12, 4, 4, 4);
    title->addWidget(
        new design::VirelLabel(QStringLiteral("Keys"), design::interfaceFont(12, 700), VirelColorRole::text, keyPane),
        1);
    refresh_ = new design::IconButton(
        refreshIcon(), VirelColorRole::textSecondary, QStringLiteral("刷新"), dbIconLook(16),
        [this] {
            if (actions_.refresh) actions_.refresh();
        },
        keyPane);
    title->addWidget(refresh_);
    keyColumn->addLayout(title);
    keys_ = new QListWidget(keyPane);
    keys_->setObjectName(QStringLiteral("dbRedisKeys"));
    keys_->setFont(design::monoFont(12));
    keys_->setFrameShape(QFrame::NoFrame);
    keys_->setUniformItemSizes(true);
    keys_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keys_->setTextElideMode(Qt::ElideRight);
    // An item's text is the key itself, unshortened: eliding happens only in painting, so pickKey
    // gets the whole name.
    connect(keys_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (actions_.pickKey) actions_.pickKey(item->text());
    });
    keyColumn->addWidget(keys_, 1);
    row->addWidget(keyPane);
    // This pixel lies at x = kKeyPaneWidth, right after the fixed-width pane. No child covers it,
    // which is why the line drawn by paintEvent stays visible.
    row->addSpacing(1);  // the divider, painted

    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    busyBanner->setParent(area);
    errorBanner->setParent(area);
    column->addWidget(busyBanner);
    column->addWidget(errorBanner);
    auto* console = new QVBoxLayout;
    console->setContentsMargins(12, 10, 12, 10);
    console->setSpacing(8);
    auto* runRow = new QHBoxLayout;
    runRow->addStretch(1);
    run_ = new design::VirelButton(QStringLiteral("执行"), nullptr, design::VirelButtonVariant::primary, playIcon(),
                                   false, area);
    runRow->addWidget(run_);
    console->addLayout(runRow);
    field_ = new DbFilterField(QStringLiteral("dbRedisCommand"), QStringLiteral("命令"), design::monoFont(13),
                               design::VirelIcon::material(QStringLiteral("terminal")), VirelColorRole::accent, area);
    // textEdited fires for typing but not for setText, so the text that present writes is not
    // reported back as an edit.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (actions_.edit) actions_.edit(text);
    });
    console->addWidget(field_);
    column->addLayout(console);
    grid_ = new ResultGrid(area);
    // Selecting a cell of the reply leads to nothing else on this screen.
    grid_->setOnSelect([](int) {});
    grid_->hide();
    column->addWidget(grid_, 1);
    // While the grid is hidden this spacer takes the free height and keeps the console at the top;
    // once shown, the grid takes it through its stretch of 1.
    column->addStretch(0);
    row->addWidget(area, 1);

    applyPalette();
    if (auto* theme = design::ThemeController::instance()) {
        connect(theme, &design::ThemeController::appearanceApplied, this, [this] { applyPalette(); });
    }
}

void RedisLayout::present(const RedisLayoutState& s) {
    // Refilling drops the selection and the scroll position, so it happens only when the list
    // really changed. The tooltips give the full names of keys too long for the pane.
    if (s.keys != shownKeys_) {
        shownKeys_ = s.keys;
        keys_->clear();
        keys_->addItems(shownKeys_);
        for (int i = 0; i < keys_->count(); ++i) keys_->item(i)->setToolTip(shownKeys_.at(i));
    }
    // presented_ forces the first pass through: without it, a first state equal to the initial
    // busy_ would leave the button without a handler.
    if (busy_ != s.busy || !presented_) {
        busy_ = s.busy;
        presented_ = true;
        // While busy the handler is empty, so a second command can't be started from the button.
        run_->setOnPressed(s.busy ? std::function<void()>() : [this] {
            if (actions_.run) actions_.run();
        });
    }
    // setText moves the cursor to the end, so writing back the text just typed would disturb
    // editing in the middle of a command.
    if (field_->text() != s.command) field_->setText(s.command);
    // Two levels are tested, the holder and the value in it; the grid shows only when both are
    // there.
    const bool hasReply = s.reply && s.reply->has_value();
    grid_->setVisible(hasReply);
    // Replies are told apart by generation, not by content, so every new reply needs a new number
    // to appear. The same number leaves the grid, with its scroll position, untouched.
    if (hasReply && gridGeneration_ != s.replyGeneration) {
        grid_->setContent({kReplyColumn}, DbCellRows{DbCellRow{**s.reply}});
    }
    gridGeneration_ = s.replyGeneration;
}

// Colours are written into the style sheet as values, so this runs once at construction and again
// after each change of appearance.
void RedisLayout::applyPalette() {
    const design::VirelPalette p = design::VirelPalette::of(this);
    keys_->setStyleSheet(
        QStringLiteral(
            "QListWidget#dbRedisKeys { background: transparent; color: %1; border: none; padding: 2px 0px 2px 6px; }"
            "QListWidget#dbRedisKeys::item { padding: 3px 8px; }"
            "QListWidget#dbRedisKeys::item:hover { background: %2; }"
            "QListWidget#dbRedisKeys::item:selected { background: %3; color: %4; }")
            .arg(p.text().name(QColor::HexArgb), design::withAlpha(p.accent(), 0.08).name(QColor::HexArgb),
                 design::withAlpha(p.accent(), 0.15).name(QColor::HexArgb), p.accent().name(QColor::HexArgb)));
}

void RedisLayout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(kKeyPaneWidth, 0, 1, height()), design::VirelPalette::of(this).border());
}

}  // namespace virel
