#pragma once

#include "virel_design/src/virel_color.h"

#include <QFont>
#include <QLabel>

namespace virel {

// A value of the structure and properties tabs: plain text (never rich text, whatever a name or a default
// holds) that the mouse and the keyboard can select, in a palette colour read when it paints.
class SelectableText : public QLabel {
    Q_OBJECT
  public:
    SelectableText(const QString& text, const QFont& font, design::VirelColor color, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::VirelColor color_;
    QString shownColor_;
};

}  // namespace virel
