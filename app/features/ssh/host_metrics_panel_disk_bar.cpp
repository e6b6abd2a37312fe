/*
 * Lays out one filesystem's figures once, at construction. The used ratio is read a single time
 * and feeds the percentage, the level colour and the painted bar, so the three agree. There is no
 * setter: new figures need a new widget.
 */
#include "app/features/ssh/host_metrics_panel_disk_bar.h"

#include "app/application/metrics/metrics_format.h"
#include "app/features/ssh/host_metrics_panel_style.h"
#include "app/features/ssh/plain_server_text.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace virel {

namespace {

class UsageBar : public QWidget {
  public:
    UsageBar(double ratio, design::VirelColorRole color, QWidget* parent)
        : QWidget(parent), ratio_(ratio), color_(color) {
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const design::VirelPalette palette = design::VirelPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 2, 2);
        p.fillPath(track, palette.border());
        // Clipping to the track rounds the fill's left corners, while its right end stays a
        // straight cut until it nears the track's end.
        p.setClipPath(track);
        // At a width of 200 and a ratio of 0.25 the fill is 50 px wide.
        p.fillRect(QRectF(0, 0, width() * ratio_, height()), palette.color(color_));
    }

  private:
    double ratio_;
    design::VirelColorRole color_;
};

}  // namespace

HostMetricsDiskBar::HostMetricsDiskBar(const DiskMetrics& disk, QWidget* parent) : QWidget(parent) {
    const double ratio = disk.usedRatio();
    color_ = levelColorRole(ratio, design::VirelColorRole::accent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The mount name comes from the host, so it passes through plainServerText() before a label
    // gets it.
    mount_ =
        new design::VirelLabel(plainServerText(disk.mount), design::monoFont(11), design::VirelColorRole::text, this);
    // Ignored keeps a long mount path from widening the panel or pushing the percentage out; the
    // label takes only the width that is left.
    mount_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    percent_ = new design::VirelLabel(percentText(ratio), design::monoFont(11), color_, this);
    row->addWidget(mount_, 1);
    row->addWidget(percent_);
    column->addLayout(row);
    column->addSpacing(3);
    column->addWidget(new UsageBar(ratio, color_, this));
    column->addSpacing(2);
    amounts_ =
        new design::VirelLabel(formatBytes(disk.usedBytes) + QStringLiteral(" / ") + formatBytes(disk.totalBytes),
                               design::monoFont(10), design::VirelColorRole::textMuted, this);
    // As for the mount, the text's length must not set a minimum width for the panel.
    amounts_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(amounts_);
}

QString HostMetricsDiskBar::mountText() const { return mount_->text(); }
QString HostMetricsDiskBar::percentageText() const { return percent_->text(); }
QString HostMetricsDiskBar::amountsText() const { return amounts_->text(); }

}  // namespace virel
