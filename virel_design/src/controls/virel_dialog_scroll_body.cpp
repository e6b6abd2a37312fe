#include "virel_design/src/controls/virel_dialog_scroll_body.h"

#include <QEvent>
#include <QScrollBar>

namespace virel::design {

VirelDialogScrollBody::VirelDialogScrollBody(QWidget* child, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);  // the content takes the full width of the view
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    viewport()->installEventFilter(this);
    if (child) setChild(child);
}

void VirelDialogScrollBody::setChild(QWidget* child) {
    if (QWidget* old = widget()) old->removeEventFilter(this);
    setWidget(child);
    if (child) {
        child->setAutoFillBackground(false);
        child->installEventFilter(this);
    }
    updateGeometry();
}

bool VirelDialogScrollBody::eventFilter(QObject* watched, QEvent* event) {
    // A change of the content's size hint changes ours: let the dialog fit again.
    // (Posted to the content when its layout changes, to the view when a layout-less content changes.)
    if ((watched == widget() || watched == viewport()) && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

QSize VirelDialogScrollBody::sizeHint() const {
    QWidget* content = widget();
    if (!content) return QSize(0, 0);
    QSize hint = content->sizeHint();
    const int w = viewport()->width() > 0 ? viewport()->width() : hint.width();
    if (content->hasHeightForWidth()) hint.setHeight(content->heightForWidth(w));
    hint = hint.expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
    return hint + QSize(frameWidth() * 2, frameWidth() * 2);
}

QSize VirelDialogScrollBody::minimumSizeHint() const { return QSize(0, 0); }

}  // namespace virel::design
