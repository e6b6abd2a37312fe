#pragma once

class QWidget;

namespace virel::test {

// A page showing every control of the design kit (and the split) in its states, for review as a picture.
QWidget* buildGalleryPage();

// The dialog frame with a small form body and the confirm row, over the given window.
QWidget* buildGalleryDialog(QWidget* window, bool busy);

}  // namespace virel::test
