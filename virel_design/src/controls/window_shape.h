#pragma once

#include <QRegion>

class QWidget;

namespace virel::design {

// A window that shows only its card (a dialog over the window beneath, without a translucent backdrop, so that it
// looks the same with and without a compositor) is masked to its shape. What the kit shows over such a window
// outside the card, the notice area, joins the mask while it is shown: a notice would otherwise be cut away.
void setWindowShape(QWidget* window, const QRegion& shape);
// Sets the mask again from the shape and the shown notice; nothing for a window without a shape.
void refreshWindowShape(QWidget* window);

}  // namespace virel::design
