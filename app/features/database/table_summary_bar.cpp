/*
 * Draws a strip of label and value chips that acts as one large button. present() turns the
 * metadata into text pairs and replaces the chips only when those pairs differ from the ones
 * shown. The chips and the mark let the mouse through, so press and release both reach the bar,
 * which pairs them up through pressed_.
 */
#include "app/features/database/table_summary_bar.h"

#include "app/features/database/meta_format.h"
#include "virel_design/src/controls/icon_mark.h"
#include "virel_design/src/controls/wrap_layout.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace virel {
namespace {

QFont chipLabelFont() { return design::interfaceFont(11); }
QFont chipValueFont() { return design::monoFont(11, 600); }
// The blank is measured and drawn as part of the label, which makes it the gap before the value.
QString chipLabelText(const QString& label) { return label + u' '; }

}  // namespace

MetaChip::MetaChip(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), label_(label), value_(value) {
    // Without this a chip would be the target of the click instead of the bar beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize MetaChip::sizeHint() const {
    const QFontMetrics labelMetrics(chipLabelFont());
    const QFontMetrics valueMetrics(chipValueFont());
    // The widths are added with one pixel to spare; the height is that of the taller font.
    return QSize(labelMetrics.horizontalAdvance(chipLabelText(label_)) + valueMetrics.horizontalAdvance(value_) + 1,
                 std::max(labelMetrics.height(), valueMetrics.height()));
}

void MetaChip::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QString label = chipLabelText(label_);
    const QFont labelFont = chipLabelFont();
    p.setFont(labelFont);
    p.setPen(palette.textMuted());
    // Has to use the same font and text as sizeHint(), or the value would start in the wrong place
    // and could be cut off.
    const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(label);
    p.drawText(QRect(0, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    p.setFont(chipValueFont());
    p.setPen(palette.text());
    p.drawText(QRect(labelWidth, 0, width() - labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, value_);
}

MetaChip* metaChip(const QString& label, const QString& value, QWidget* parent) {
    return new MetaChip(label, value, parent);
}

TableSummaryBar::TableSummaryBar(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    row_ = new design::WrapLayout(this, 14, 4);
    // The bottom margin is one more than the top, the thickness of the line paintEvent() draws
    // there.
    row_->setContentsMargins(12, 6, 12, 7);
    auto* mark = new design::IconMark(design::VirelIcon::material(QStringLiteral("info")), 14,
                                      design::VirelColorRole::accent, this);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    row_->addWidget(mark);
}

void TableSummaryBar::present(const DbTableMeta& meta, const QList<DbColumnMeta>& columns) {
    const ColumnCounts counts = columnCounts(columns);
    QList<std::pair<QString, QString>> facts{{QStringLiteral("引擎"), metaText(meta.engine)},
                                             {QStringLiteral("行"), metaCount(meta.rows)},
                                             {QStringLiteral("大小"), meta.sizeLabel()},
                                             {QStringLiteral("列"), QString::number(counts.total)}};
    if (counts.primary > 0) facts.append({QStringLiteral("PK"), QString::number(counts.primary)});
    // Compares the formatted texts, so a change in the metadata that does not show keeps the
    // chips. The first call always builds, as there are at least four facts and shown_ starts
    // empty.
    if (facts == shown_) return;
    shown_ = facts;
    qDeleteAll(chips_);  // a deleted widget leaves its layout
    // The pointers dangle after the deletion above, so the list is emptied before new chips are
    // added. The info mark is not in it and stays first in the row.
    chips_.clear();
    for (const auto& [label, value] : shown_) {
        chips_.append(metaChip(label, value, this));
        row_->addWidget(chips_.last());
        // A child made after its parent became visible is not shown along with it.
        chips_.last()->show();
    }
}

QList<std::pair<QString, QString>> TableSummaryBar::facts() const { return shown_; }

void TableSummaryBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(design::VirelPalette::of(this).border(), 1));
    // The half pixel puts the line on the centre of the last row: at height 30 it runs at 29.5 and
    // fills row 29.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void TableSummaryBar::mousePressEvent(QMouseEvent* event) {
    // A press of another button clears the flag, so it also calls off a left press still being
    // held.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TableSummaryBar::mouseReleaseEvent(QMouseEvent* event) {
    // Sliding off the strip before letting go cancels the tap.
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // Comes last, with pressed_ already reset, so the callback finds the bar at rest.
    if (tap && onTap_) onTap_();
}

}  // namespace virel
