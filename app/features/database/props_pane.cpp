/*
 * Shows the facts and the CREATE text of one table, or a placeholder while there is nothing to
 * show. present picks the page of the stack and calls rebuild only for new data; rebuild creates a
 * whole content widget and hands it to the scroll area, replacing the old one. The pointers to the
 * grid, the copy button and the text box therefore change with each rebuild and must not be kept
 * by callers. labels and value read the texts back from the built grid.
 */
#include "app/features/database/props_pane.h"

#include "app/core/results/export_limits.h"
#include "app/features/database/meta_format.h"
#include "app/features/database/ruled_grid.h"
#include "app/features/database/selectable_text.h"
#include "app/features/database/table_pane_frame.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace virel {
namespace {

using design::VirelColorRole;

// A minimum, not a fixed height: a wrapped value makes its line taller.
constexpr int kLineHeight = 30;

// The CREATE text: plain, selectable, monospaced 12 at a line height of 1.45, scrolling both ways, as high as its
// lines up to the most the pane allows.
class DdlBox : public QTextEdit {
  public:
    // The order matters: the line height is merged into blocks that exist only after setPlainText,
    // and the height is measured last, once font, spacing and style are in place.
    explicit DdlBox(const QString& text, QWidget* parent) : QTextEdit(parent) {
        setObjectName(QStringLiteral("dbDdlBox"));
        setReadOnly(true);
        setAcceptRichText(false);
        setLineWrapMode(QTextEdit::NoWrap);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFont(design::monoFont(12));
        setPlainText(text);
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        QTextBlockFormat spaced;
        spaced.setLineHeight(145, QTextBlockFormat::ProportionalHeight);
        all.mergeBlockFormat(spaced);
        applyPalette();
        // The style sheet holds fixed colour values, so it has to be written again at every change
        // of appearance.
        if (auto* theme = design::ThemeController::instance()) {
            connect(theme, &design::ThemeController::appearanceApplied, this, [this] { applyPalette(); });
        }
        fitHeight();
    }

  protected:
    // Setting the height inside fitHeight brings another resize event; that second pass finds the
    // height already right and stops.
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        fitHeight();
    }

  private:
    void applyPalette() {
        const design::VirelPalette p = design::VirelPalette::of(this);
        setStyleSheet(QStringLiteral("QTextEdit#dbDdlBox { color: %1; background: %2; border: 1px solid %3; "
                                     "border-radius: 6px; padding: 4px; }")
                          .arg(p.text().name(QColor::HexArgb), p.surface().name(QColor::HexArgb),
                               p.border().name(QColor::HexArgb)));
    }
    // Sets the box to its document's height, rounded up, plus frame and scroll bar. With a frame
    // width of 1 and no bar, a document 100.4 high gives 101 + 12 = 113; one 900 high is cut to
    // kMaxDdlHeight and scrolls.
    void fitHeight() {
        const qreal lines = document()->documentLayout()->documentSize().height();
        const int frame = 2 * frameWidth() + 10;
        // The bar takes its height from the text area, so it is added only while visible. Before
        // the box is first shown it counts as hidden; later resize events measure again.
        const int bar = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->sizeHint().height() : 0;
        const int wanted = std::min(PropsPane::kMaxDdlHeight, int(std::ceil(lines)) + frame + bar);
        if (height() != wanted) setFixedHeight(wanted);
    }
};

}  // namespace

PropsPane::PropsPane(QWidget* parent) : QWidget(parent) {
    // The placeholder goes in first and the scroll area second; present and placeholderText rely
    // on these being pages 0 and 1.
    stack_ = new QStackedLayout(this);
    placeholder_ = addPanePlaceholder(stack_, this);
    host_ = addPaneScroll(stack_, this, Qt::ScrollBarAlwaysOff);
}

QString PropsPane::placeholderText() const { return stack_->currentIndex() == 0 ? placeholder_->text() : QString(); }

void PropsPane::present(bool tableOpen, const std::optional<DbTableMeta>& meta, const QList<DbColumnMeta>& columns) {
    // The stored data and the built lines stay as they are behind the placeholder, so coming back
    // to the same table only switches the page. labels and value still answer from those lines
    // meanwhile.
    if (!tableOpen || !meta) {
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(1);
    // Skipping equal data keeps the scroll position and any text selection, which a rebuild would
    // lose. built_ makes sure the first table is built whatever the members start with.
    if (built_ && meta_ == meta && columns_ == columns) return;
    meta_ = meta;
    columns_ = columns;
    built_ = true;
    rebuild();
}

// Needs meta_ to be set; present stores it just before the call.
void PropsPane::rebuild() {
    const DbTableMeta& m = *meta_;
    const ColumnCounts counts = columnCounts(columns_);
    QList<std::pair<QString, QString>> facts{
        {QStringLiteral("名称"), m.qualified()},
        {QStringLiteral("类型"), metaText(m.tableType)},
        {QStringLiteral("引擎"), metaText(m.engine)},
        {QStringLiteral("排序规则"), metaText(m.collation)},
        {QStringLiteral("行数"), metaCount(m.rows)},
        {QStringLiteral("大小"), m.sizeLabel()},
        {QStringLiteral("字段"), QString::number(counts.total)},
        {QStringLiteral("主键"), QString::number(counts.primary)},
        {QStringLiteral("可空"), QString::number(counts.nullable)},
        {QStringLiteral("创建"), metaTime(m.createdAt)},
        {QStringLiteral("更新"), metaTime(m.updatedAt)},
    };
    // An absent and an empty comment are treated alike: neither gets a line.
    if (m.comment && !m.comment->isEmpty()) facts.append({QStringLiteral("注释"), *m.comment});

    // Created without a parent, since setWidget at the end takes ownership of it with everything
    // inside.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    lines_ = new RuledGrid(0, content);
    QGridLayout* grid = lines_->grid();
    grid->setHorizontalSpacing(8);
    grid->setColumnMinimumWidth(0, kLabelWidth);
    grid->setColumnStretch(1, 1);
    const QFont labelFont = design::interfaceFont(12);
    const QFont valueFont = design::monoFont(13);
    for (int row = 0; row < facts.size(); ++row) {
        auto* label = new design::VirelLabel(facts[row].first, labelFont, VirelColorRole::textMuted, lines_);
        label->setFixedWidth(kLabelWidth);
        auto* value = new SelectableText(facts[row].second, valueFont, VirelColorRole::text, lines_);
        value->setWordWrap(true);
        // Ignored keeps a long unbroken value from widening the content. The scroll area has no
        // horizontal bar, so anything wider than the pane would be out of reach.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        value->setContentsMargins(0, 6, 0, 6);
        grid->setRowMinimumHeight(row, kLineHeight);
        grid->addWidget(label, row, 0, Qt::AlignVCenter);
        grid->addWidget(value, row, 1, Qt::AlignVCenter);
    }
    column->addWidget(lines_);
    column->addSpacing(16);

    const bool hasDdl = m.createSql && !m.createSql->isEmpty();
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(
        new design::VirelLabel(QStringLiteral("DDL"), design::interfaceFont(13, 700), VirelColorRole::text, content));
    header->addStretch(1);
    // Cleared first because the old button goes with the old content; a table without a CREATE
    // text would otherwise leave copyButton() pointing at a deleted widget.
    copy_ = nullptr;
    if (hasDdl) {
        design::TextButtonLook look;
        look.icon = design::VirelIcon::material(QStringLiteral("content_copy"));
        look.height = 28;
        copy_ = new design::TextButton(QStringLiteral("复制"), look, content);
        connect(copy_, &QAbstractButton::clicked, this, [this] { copyDdl(); });
        header->addWidget(copy_);
    }
    column->addLayout(header);
    column->addSpacing(8);
    ddl_ = new DdlBox(hasDdl ? *m.createSql : QStringLiteral("-- 暂无建表语句"), content);
    column->addWidget(ddl_);
    column->addStretch(1);
    host_->setWidget(content);              // the previous lines go with their widget
    content->setAutoFillBackground(false);  // the scroll area turned it on
}

QStringList PropsPane::labels() const {
    QStringList out;
    if (!lines_) return out;
    for (int row = 0; row < lines_->grid()->rowCount(); ++row) {
        if (QLayoutItem* item = lines_->grid()->itemAtPosition(row, 0)) {
            // The cast holds because rebuild puts nothing but VirelLabel in column 0.
            out.append(static_cast<design::VirelLabel*>(item->widget())->text());
        }
    }
    return out;
}

// Finds a line by its label text, so the labels in rebuild double as keys and must stay distinct;
// the first match wins.
QString PropsPane::value(const QString& label) const {
    if (!lines_) return {};
    for (int row = 0; row < lines_->grid()->rowCount(); ++row) {
        QLayoutItem* name = lines_->grid()->itemAtPosition(row, 0);
        QLayoutItem* value = lines_->grid()->itemAtPosition(row, 1);
        if (name && value && static_cast<design::VirelLabel*>(name->widget())->text() == label) {
            return static_cast<QLabel*>(value->widget())->text();
        }
    }
    return {};
}

void PropsPane::copyDdl() {
    // Checked again although the button exists only with a text, because this method is public and
    // can be called without it.
    if (!meta_ || !meta_->createSql || meta_->createSql->isEmpty()) return;
    // Only the copy is clamped; the box holds the full text.
    QGuiApplication::clipboard()->setText(ExportLimits::clampText(*meta_->createSql));
    design::showNotice(this, QStringLiteral("已复制 CREATE TABLE"), VirelColorRole::surface, kCopiedNotice);
}

}  // namespace virel
