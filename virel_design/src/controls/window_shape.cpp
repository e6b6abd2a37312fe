/*
 * Keeps a window's base region in a dynamic property and derives the widget mask from it, so
 * repeated refreshes never accumulate old notice outlines.
 */
#include "virel_design/src/controls/window_shape.h"

#include "virel_design/src/controls/notice_area.h"

#include <QVariant>
#include <QWidget>

namespace virel::design {
namespace {

constexpr char kShapeProperty[] = "virelWindowShape";

}  // namespace

void setWindowShape(QWidget* window, const QRegion& shape) {
    if (!window) return;
    window->setProperty(kShapeProperty, QVariant::fromValue(shape));
    refreshWindowShape(window);
}

void refreshWindowShape(QWidget* window) {
    if (!window) return;
    const QVariant shape = window->property(kShapeProperty);
    if (!shape.isValid()) return;
    QRegion mask = shape.value<QRegion>();
    // pos() is relative to the parent, so only for direct children does it shift the outline into
    // window coordinates.
    for (const NoticeArea* notice : window->findChildren<NoticeArea*>(Qt::FindDirectChildrenOnly)) {
        if (notice->isVisible()) mask += notice->outline().translated(notice->pos());
    }
    window->setMask(mask);
}

}  // namespace virel::design
