/*
 * Builds the panel's title row and paints its two glyph buttons. Clicks leave through the
 * callbacks given to the constructor, refresh directly and close through the event queue. In
 * return the panel reports a running probe with setBusy(), which swaps the refresh glyph for a
 * spinner and disables that button.
 */
#include "app/features/ssh/host_metrics_panel_header.h"

#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/icon_mark.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QPainter>

namespace virel {

namespace {
constexpr int kGlyphSize = 16;
constexpr int kHeaderSpinnerSize = 14;
}  // namespace

HostMetricsHeaderButton::HostMetricsHeaderButton(HostMetricsGlyph glyph, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // The Tab key reaches the button, but a mouse click does not take the focus away from the
    // widget that has it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(kSize, kSize);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    spinner_ = new design::BusySpinner(kHeaderSpinnerSize, 1.8, design::VirelColorRole::accent, this);
    spinner_->hide();
}

void HostMetricsHeaderButton::setBusy(bool busy) {
    // The panel calls this on each rebuild(), so an unchanged state must cost nothing.
    if (busy_ == busy) return;
    busy_ = busy;
    setEnabled(!busy);
    spinner_->setVisible(busy);
    update();
}

void HostMetricsHeaderButton::resizeEvent(QResizeEvent*) {
    // The spinner is in no layout and is centred by hand: at 32 x 32 it sits at (32 - 14) / 2 = 9
    // from the left and the top.
    spinner_->setGeometry((width() - kHeaderSpinnerSize) / 2, (height() - kHeaderSpinnerSize) / 2, kHeaderSpinnerSize,
                          kHeaderSpinnerSize);
}

void HostMetricsHeaderButton::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    if (underMouse() && isEnabled()) p.fillRect(rect(), design::withAlpha(palette.textSecondary(), 0.08));
    if (hasFocus()) {
        p.setPen(QPen(design::withAlpha(palette.accent(), 0.6), 1.0));
        // The half-pixel inset puts the 1-px pen on pixel centres: at a width of 32 the frame runs
        // from 0.5 to 31.5 and is not cut at the edge.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The spinner child stands where the glyph would be, so only the glyph is skipped.
    if (busy_) return;
    const QRectF glyph((width() - kGlyphSize) / 2.0, (height() - kGlyphSize) / 2.0, kGlyphSize, kGlyphSize);
    paintHostMetricsGlyph(p, glyph_, glyph, palette.textSecondary());
}

HostMetricsPanelHeader::HostMetricsPanelHeader(std::function<void()> onRefresh, std::function<void()> onClose,
                                               QWidget* parent)
    : design::EdgedBar(design::VirelColorRole::panel, design::BarEdge::bottom, parent) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    // The height of 36 less the bottom margin of 1 leaves 35, enough for the 32-high buttons.
    row->setContentsMargins(12, 0, 4, 1);
    row->setSpacing(0);
    row->addWidget(new design::IconMark(
        [](QPainter& p, const QRectF& rect, const QColor& color) {
            paintHostMetricsGlyph(p, HostMetricsGlyph::monitorHeart, rect, color);
        },
        kGlyphSize, design::VirelColorRole::accent, this));
    row->addSpacing(6);
    auto* title = new design::VirelLabel(QStringLiteral("主机"), design::interfaceFont(12, 700),
                                         design::VirelColorRole::text, this);
    // The title takes the spare width and so holds both buttons at the right end.
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    refresh_ = new HostMetricsHeaderButton(HostMetricsGlyph::refresh, QStringLiteral("刷新"), this);
    close_ = new HostMetricsHeaderButton(HostMetricsGlyph::close, QStringLiteral("关闭"), this);
    row->addWidget(refresh_);
    row->addWidget(close_);
    connect(refresh_, &QAbstractButton::clicked, this, [onRefresh = std::move(onRefresh)] {
        if (onRefresh) onRefresh();
    });
    // Queued: the screen may delete the panel from onClose, which must not happen inside the button's click.
    connect(
        close_, &QAbstractButton::clicked, this,
        [onClose = std::move(onClose)] {
            if (onClose) onClose();
        },
        Qt::QueuedConnection);
}

}  // namespace virel
