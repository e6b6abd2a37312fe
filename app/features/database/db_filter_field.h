#pragma once

#include "virel_design/src/virel_color.h"
#include "virel_design/src/virel_icon.h"

#include <QLineEdit>

namespace virel {

// The database screen's filter fields: a one-line field on the surface colour with a sign in front (a search
// sign, the one-line filter's spark), a 1-pixel border that turns accent with the focus.
class DbFilterField : public QLineEdit {
    Q_OBJECT
  public:
    static constexpr int kIconSpace = 30;
    static constexpr int kIconSize = 15;

    DbFilterField(const QString& objectName, const QString& placeholder, const QFont& font, design::VirelIcon icon,
                  design::VirelColor iconColor, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void applyPalette();

    design::VirelIcon icon_;
    design::VirelColor iconColor_;
};

}  // namespace virel
