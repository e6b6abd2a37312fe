/*
 * Builds a table of labels once, in the constructor: a header line, then one line per process in
 * the order of the list. Both kinds of line go through tableRow, so they share the same column
 * widths and line up. The four texts of each process are also kept in rows_, without the header,
 * so rows() gives the strings the labels were made from.
 */
#include "app/features/ssh/host_metrics_panel_process_table.h"

#include "app/features/ssh/host_metrics_panel_style.h"
#include "app/features/ssh/plain_server_text.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace virel {

namespace {

// One line of the table; the command fills what the fixed columns leave.
QHBoxLayout* tableRow(QWidget* parent, const QStringList& cells, const QFont& font, design::VirelColor pidColor,
                      design::VirelColor color) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // A width of 0 marks the command column, which gets stretch 1 below; the others take 48 + 44 +
    // 44 = 136 pixels first. The loop reads four cells, so callers must pass at least that many.
    const int widths[] = {HostMetricsProcessTable::kPidWidth, 0, HostMetricsProcessTable::kShareWidth,
                          HostMetricsProcessTable::kShareWidth};
    for (int i = 0; i < 4; ++i) {
        auto* cell = new design::VirelLabel(cells[i], font, i == 0 ? pidColor : color, parent);
        if (widths[i] > 0) {
            cell->setFixedWidth(widths[i]);
        } else {
            // Lets the cell be narrower than its text; otherwise a long command would widen the
            // whole table.
            cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        if (i >= 2) cell->setAlignment(Qt::AlignRight);
        row->addWidget(cell, widths[i] > 0 ? 0 : 1);
    }
    // The layout has no parent yet: the caller's addLayout adopts it, while the cells already
    // belong to the given widget.
    return row;
}

}  // namespace

HostMetricsProcessTable::HostMetricsProcessTable(const QList<ProcessMetrics>& processes, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(
        tableRow(this, {QStringLiteral("PID"), QStringLiteral("进程"), QStringLiteral("CPU"), QStringLiteral("MEM")},
                 design::interfaceFont(10), design::VirelColorRole::textMuted, design::VirelColorRole::textMuted));
    column->addSpacing(4);
    for (const ProcessMetrics& process : processes) {
        const QStringList cells{QString::number(process.pid), plainServerText(process.command),
                                QString::number(process.cpuPercent, 'f', 1),
                                QString::number(process.memPercent, 'f', 1)};
        rows_.append(cells);
        column->addSpacing(2);
        column->addLayout(tableRow(this, cells, design::monoFont(11), design::VirelColorRole::textSecondary,
                                   design::VirelColorRole::text));
        column->addSpacing(2);
    }
}

}  // namespace virel
