/*
 * Lays out the SQL tab and mirrors the state the screen gives it. User input leaves through the
 * Actions callbacks, and the screen answers by calling present() with the new state. The editor is
 * the one control where both directions meet, so a flag keeps text set by present() from being
 * reported as typing. A result generation number decides when the grid is loaded again, so
 * repeated calls with the same result are cheap.
 */
#include "app/features/database/sql_tab.h"

#include "app/features/database/database_icons.h"
#include "app/features/database/db_icon_look.h"
#include "app/features/database/result_grid.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace virel {

SqlChip::SqlChip(const QString& label, std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without a callback the chip still paints and takes clicks, but nothing happens.
    if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

// The font must match the one in paintEvent, or the label may not fit. A label 42 pixels wide
// gives 62 by 26, with 10 pixels free on each side.
QSize SqlChip::sizeHint() const {
    const QFontMetrics fm(design::monoFont(11));
    return QSize(fm.horizontalAdvance(text()) + 20, 26);
}

void SqlChip::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(palette.border(), 1));
    p.setBrush(palette.panel());
    p.drawRoundedRect(box, 6, 6);
    p.setFont(design::monoFont(11));
    p.setPen(palette.accent());
    p.drawText(rect(), Qt::AlignCenter, text());
}

SqlTab::SqlTab(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    // chip() uses the enum value as an index into chips_, so this order must follow the values of
    // SqlTemplateKind.
    const std::pair<SqlTemplateKind, QString> kinds[] = {{SqlTemplateKind::select, QStringLiteral("SELECT")},
                                                         {SqlTemplateKind::count, QStringLiteral("COUNT")},
                                                         {SqlTemplateKind::desc, QStringLiteral("DESC")}};
    // Each chip's closure takes its own copy of kind, because the array and its bindings end with
    // the constructor.
    for (const auto& [kind, label] : kinds) {
        auto* chip = new SqlChip(
            label,
            [this, kind = kind] {
                if (actions_.applyTemplate) actions_.applyTemplate(kind);
            },
            this);
        chips_.append(chip);
        bar->addWidget(chip);
    }
    bar->addStretch(1);
    paste_ = new design::IconButton(
        pasteIcon(), design::VirelColorRole::textSecondary, QStringLiteral("粘贴"), dbIconLook(16),
        [this] {
            if (actions_.paste) actions_.paste();
        },
        this);
    copy_ = new design::IconButton(
        design::VirelIcon::material(QStringLiteral("content_copy")), design::VirelColorRole::textSecondary,
        QStringLiteral("复制结果"), dbIconLook(16),
        [this] {
            if (actions_.copy) actions_.copy();
        },
        this);
    // The button starts with an empty handler; present() supplies the real one, so a run isn't
    // possible before the first state arrives.
    run_ = new design::VirelButton(QStringLiteral("执行"), {}, design::VirelButtonVariant::primary, playIcon(), false,
                                   this);
    bar->addWidget(paste_);
    bar->addWidget(copy_);
    bar->addSpacing(4);
    bar->addWidget(run_);
    column->addLayout(bar);

    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("sqlEditor"));
    editor_->setPlaceholderText(QStringLiteral("SQL"));
    editor_->setFont(design::monoFont(13));
    // Tab types a tab character into the statement instead of moving the focus on.
    editor_->setTabChangesFocus(false);
    const QFontMetrics fm(editor_->font());
    // Six lines plus the document margin above and below, and 4 more pixels: a line spacing of 20
    // and a margin of 4 give 120 + 8 + 4 = 132.
    editor_->setFixedHeight(fm.lineSpacing() * 6 + 2 * int(editor_->document()->documentMargin()) + 4);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        // While present() replaces the text, the change came from the screen and must not be sent
        // back to it.
        if (!presenting_ && actions_.textChanged) actions_.textChanged(editor_->toPlainText());
    });
    column->addWidget(editor_);

    status_ = new design::VirelLabel(QString(), design::interfaceFont(11), design::VirelColorRole::textMuted, this);
    status_->setObjectName(QStringLiteral("sqlStatus"));
    status_->hide();
    column->addWidget(status_);
    grid_ = new ResultGrid(this);
    grid_->hide();
    column->addWidget(grid_, 1);
    column->addStretch(0);
}

QString SqlTab::statusText(const VirelQueryResult& result) {
    QString text = QString::number(result.rows.size()) + QStringLiteral(" rows · ") +
                   QString::number(result.elapsedMs) + QStringLiteral(" ms");
    if (result.affectedRows >= 1) text += QStringLiteral(" · affected ") + QString::number(result.affectedRows);
    return text;
}

// May be called as often as the screen refreshes. The pointer in the state is only read during the
// call, and a null one counts as no result.
void SqlTab::present(const SqlTabState& s) {
    // A static empty value lets the reference below bind without copying the result's rows or
    // pointing at a temporary.
    static const std::optional<VirelQueryResult> none;
    const std::optional<VirelQueryResult>& result = s.result ? *s.result : none;
    presenting_ = true;
    // Only a text that changed elsewhere (a template, a paste, a table opened) replaces what is being typed.
    if (editor_->toPlainText() != s.sqlText) editor_->setPlainText(s.sqlText);
    presenting_ = false;
    run_->setOnPressed(s.busy ? std::function<void()>() : std::function<void()>([this] {
        if (actions_.run) actions_.run();
    }));
    // The first test guards the second: result is dereferenced only when it holds a value.
    copy_->setEnabled(result && !result->rows.isEmpty());
    status_->setVisible(result.has_value());
    grid_->setVisible(result.has_value());
    if (!result) {
        // Forgetting the generation makes the next result load into the grid whatever its number
        // is.
        gridGeneration_.reset();
        return;
    }
    status_->setText(statusText(*result));
    // An empty gridGeneration_ differs from every number, so the first result is always loaded.
    // For an unchanged number the grid is left alone, which spares reloading it on each refresh.
    if (gridGeneration_ != s.resultGeneration) {
        gridGeneration_ = s.resultGeneration;
        // mid() stops at the end of a shorter list. With 1200 rows the grid takes rows 0 to 499,
        // while the status line still says 1200.
        grid_->setContent(result->columns, result->rows.mid(0, kShownRows), {});
        grid_->setSelectedIndex(std::nullopt);
    }
}

}  // namespace virel
