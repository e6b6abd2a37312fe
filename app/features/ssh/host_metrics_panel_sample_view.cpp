/*
 * Shows one metrics sample in a scrolling column: three rings that live as long as the view, and
 * below them a details widget that setSample deletes and builds again on each call. The
 * constructor lays out the rings and a stretch, and setSample puts the new details between the
 * two. The ring size depends on the view's width alone and is set on construction and on each
 * resize. The accessors for the details search the current details widget, so the bars and the
 * table they return are gone after the next setSample.
 */
#include "app/features/ssh/host_metrics_panel_sample_view.h"

#include "app/application/metrics/metrics_format.h"
#include "app/features/ssh/host_metrics_panel_disk_bar.h"
#include "app/features/ssh/host_metrics_panel_process_table.h"
#include "app/features/ssh/host_metrics_panel_ring.h"
#include "app/features/ssh/host_metrics_panel_style.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/controls/wrap_layout.h"
#include "virel_design/src/virel_fonts.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace virel {

namespace {

constexpr int kSamplePadding = 12;
const QString kNone = QStringLiteral("—");

design::VirelLabel* monoLine(const QString& text, int size, design::VirelColorRole color, QWidget* parent) {
    auto* label = new design::VirelLabel(text, design::monoFont(size), color, parent);
    // Lets the line be narrower than its text, so that a long amount cannot force the content
    // wider than the viewport, where no horizontal bar would reach the rest.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

design::VirelLabel* caption(const QString& text, QWidget* parent) {
    return new design::VirelLabel(text, design::interfaceFont(11, 700, 0.4), design::VirelColorRole::textMuted, parent);
}

design::VirelLabel* none(QWidget* parent) {
    return new design::VirelLabel(kNone, design::interfaceFont(11), design::VirelColorRole::textMuted, parent);
}

// "负载 0.08 / 0.12 / 0.10": the label muted, the value in the figures' font.
QWidget* pair(const QString& label, const QString& value, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new design::VirelLabel(label, design::interfaceFont(11), design::VirelColorRole::textMuted, box));
    auto* shown = new design::VirelLabel(value, design::monoFont(11), design::VirelColorRole::text, box);
    shown->setObjectName(QStringLiteral("value"));
    row->addWidget(shown);
    return box;
}

QString amountLine(const QString& label, qint64 usedKb, qint64 totalKb) {
    return label + QStringLiteral("  ") + formatKb(usedKb) + QStringLiteral(" / ") + formatKb(totalKb);
}

}  // namespace

HostMetricsSampleView::HostMetricsSampleView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar there at all times the viewport keeps its width when a sample adds rows, so the
    // rings do not shift sideways between samples.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kSamplePadding, kSamplePadding, kSamplePadding, kSamplePadding);
    column->setSpacing(0);
    auto* rings = new QHBoxLayout;
    rings->setSpacing(0);
    cpu_ = new HostMetricsRing(QStringLiteral("CPU"), content);
    memory_ = new HostMetricsRing(QStringLiteral("内存"), content);
    swap_ = new HostMetricsRing(QStringLiteral("交换"), content);
    for (HostMetricsRing* ring : {cpu_, memory_, swap_}) rings->addWidget(ring, 1);
    column->addLayout(rings);
    // Takes up the spare height, which keeps the rings and details at the top of a tall panel.
    column->addStretch(1);
    setWidget(content);
    applyRingSize();
}

void HostMetricsSampleView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    applyRingSize();
}

// Compares the width of the view itself, scroll bar included: 280 gives rings of 68, 279 gives 58.
// setDiameter ignores an unchanged value, so resizing without crossing the limit asks for no
// repaint of the rings from here.
void HostMetricsSampleView::applyRingSize() {
    const int diameter =
        width() >= kLargeRingsWidth ? HostMetricsRing::kLargeDiameter : HostMetricsRing::kSmallDiameter;
    for (HostMetricsRing* ring : {cpu_, memory_, swap_}) ring->setDiameter(diameter);
}

void HostMetricsSampleView::setSample(const std::optional<HostMetrics>& sample) {
    // Without a sample a default HostMetrics stands in, so the details below are built in that
    // case too.
    const HostMetrics m = sample.value_or(HostMetrics{});
    // The first sample has nothing to measure the CPU against: "—" until one has, not a "0%" that reads as idle.
    const double cpu = m.cpuPercent / 100;
    // cpuPercent counts to 100, while the ring and the style helpers take ratios: 92 becomes 0.92,
    // shown as "92%" in the danger colour.
    if (m.cpuMeasured) {
        cpu_->setValue(cpu, percentText(cpu), levelColorRole(cpu, design::VirelColorRole::success));
    } else {
        cpu_->setValue(0, kNone, levelColorRole(0, design::VirelColorRole::success));
    }
    const double memory = m.memUsedRatio();
    memory_->setValue(memory, percentText(memory), levelColorRole(memory, design::VirelColorRole::success));
    const double swap = m.swapUsedRatio();
    // A swap total of 0 means there is nothing to fill, so the ring shows the dash instead of a
    // percentage; the swap amount line further down is left out for the same case.
    if (m.swapTotalKb == 0) {
        swap_->setValue(0, kNone, levelColorRole(0, design::VirelColorRole::success));
    } else {
        swap_->setValue(swap, percentText(swap), levelColorRole(swap, design::VirelColorRole::success));
    }

    // Deletes at once, not later: this also takes the old widget out of the outer layout, so that
    // old and new details never stand there together. Its labels, bars and table go with it as
    // children. On the first call the pointer is null and nothing happens.
    delete details_;
    QWidget* content = widget();
    details_ = new QWidget(content);
    auto* column = new QVBoxLayout(details_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(14);
    auto* facts = new design::WrapLayout(nullptr, 12, 4);
    const QString load = QString::number(m.load1, 'f', 2) + QStringLiteral(" / ") + QString::number(m.load5, 'f', 2) +
                         QStringLiteral(" / ") + QString::number(m.load15, 'f', 2);
    facts->addWidget(pair(QStringLiteral("负载"), load, details_));
    facts->addWidget(pair(QStringLiteral("运行"), m.uptimeLabel(), details_));
    column->addLayout(facts);
    column->addSpacing(6);
    column->addWidget(monoLine(amountLine(QStringLiteral("内存"), m.memUsedKb(), m.memTotalKb), 11,
                               design::VirelColorRole::textSecondary, details_));
    if (m.swapTotalKb > 0) {
        column->addSpacing(2);
        column->addWidget(monoLine(amountLine(QStringLiteral("交换"), m.swapUsedKb(), m.swapTotalKb), 11,
                                   design::VirelColorRole::textSecondary, details_));
    }
    column->addSpacing(14);
    column->addWidget(caption(QStringLiteral("磁盘"), details_));
    column->addSpacing(6);
    if (m.disks.isEmpty()) column->addWidget(none(details_));
    for (const DiskMetrics& disk : m.disks) column->addWidget(new HostMetricsDiskBar(disk, details_));
    column->addSpacing(14);
    column->addWidget(caption(QStringLiteral("进程"), details_));
    column->addSpacing(6);
    if (m.processes.isEmpty()) {
        column->addWidget(none(details_));
    } else {
        column->addWidget(new HostMetricsProcessTable(m.processes, details_));
    }
    column->addSpacing(12);
    auto* time = new design::VirelLabel(m.sampledAt.toString(QStringLiteral("HH:mm:ss")), design::interfaceFont(10),
                                        design::VirelColorRole::textMuted, details_);
    time->setAlignment(Qt::AlignRight);
    time->setObjectName(QStringLiteral("sampleTime"));
    column->addWidget(time);
    // The cast relies on the constructor having given the content a QVBoxLayout. Item 0 is the row
    // of rings and the stretch comes last, so index 1 puts the details between them; the old
    // details left that place when they were deleted above.
    auto* outer = static_cast<QVBoxLayout*>(content->layout());
    outer->insertWidget(1, details_);
}

QStringList HostMetricsSampleView::detailTexts() const {
    QStringList texts;
    if (!details_) return texts;
    // findChildren follows the order in which widgets were created, so the texts come out top to
    // bottom only as long as setSample creates the details in the order it shows them.
    for (const design::VirelLabel* label : details_->findChildren<design::VirelLabel*>()) texts.append(label->text());
    return texts;
}

QList<HostMetricsDiskBar*> HostMetricsSampleView::diskBars() const {
    return details_ ? details_->findChildren<HostMetricsDiskBar*>() : QList<HostMetricsDiskBar*>();
}

// Null before the first setSample, and also for a sample without processes, where a dash label
// takes the table's place.
HostMetricsProcessTable* HostMetricsSampleView::processTable() const {
    return details_ ? details_->findChild<HostMetricsProcessTable*>() : nullptr;
}

}  // namespace virel
