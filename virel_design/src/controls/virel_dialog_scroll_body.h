#pragma once

#include <QScrollArea>

namespace virel::design {

// The scrolling body of a dialog: scrolls vertically only, its content at least as wide as the view, clipped to
// its bounds, with a transparent background. Its size hint is its content's full height, so that a dialog
// grows with its content up to its bound and scrolls beyond it.
class VirelDialogScrollBody : public QScrollArea {
    Q_OBJECT
  public:
    explicit VirelDialogScrollBody(QWidget* child = nullptr, QWidget* parent = nullptr);

    void setChild(QWidget* child);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace virel::design
