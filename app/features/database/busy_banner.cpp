/*
 * Arranges a spinner, a text and a stop button in a row and recolours them as an operation runs
 * on. New data comes in through present(), which sets amber_ for the children's colours and for
 * the tint that paintEvent draws. There is no timer here, so the shown time moves only when
 * present() is called again.
 */
#include "app/features/database/busy_banner.h"

#include "app/features/database/database_icons.h"
#include "app/features/database/db_icon_look.h"
#include "app/features/database/db_operation.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QPainter>

namespace virel {

BusyBanner::BusyBanner(std::function<void()> onStop, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 6, 4);
    row->setSpacing(8);
    spinner_ = new design::BusySpinner(14, 2.0, design::VirelColorRole::accent, this);
    text_ = new design::VirelLabel(QString(), design::monoFont(12), design::VirelColorRole::textSecondary, this);
    stop_ = new design::IconButton(stopIcon(), design::VirelColorRole::danger, QStringLiteral("停止"), dbIconLook(16),
                                   std::move(onStop), this);
    row->addWidget(spinner_);
    // The stretch gives the text the spare width and so keeps the stop button at the right edge.
    row->addWidget(text_, 1);
    row->addWidget(stop_);
}

void BusyBanner::present(const QString& label, std::chrono::milliseconds elapsed) {
    // The limit is inclusive: an elapsed time of exactly kSlow is already amber.
    amber_ = elapsed >= DbOperation::kSlow;
    text_->setText(label + QStringLiteral("  ") + DbOperation::formatElapsed(elapsed));
    const design::VirelColorRole look = amber_ ? design::VirelColorRole::amber : design::VirelColorRole::accent;
    spinner_->setColor(look);
    text_->setColor(amber_ ? design::VirelColorRole::amber : design::VirelColorRole::textSecondary);
    // The tint belongs to this widget and not to a child, so it needs its own repaint request.
    update();
}

QString BusyBanner::text() const { return text_->text(); }

void BusyBanner::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), design::withAlpha(amber_ ? palette.amber() : palette.accent(), 0.10));
}

}  // namespace virel
