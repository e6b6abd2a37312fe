#pragma once

#include <QLineEdit>

namespace virel {

// The assistant's one-line filter: monospaced text 13 on the surface colour, a search sign in a 36-wide space in
// front, a square 1-px outline in the border colour that turns to the accent while the field has focus.
class OpsSearchField : public QLineEdit {
    Q_OBJECT
  public:
    static constexpr int kIconSpace = 36;
    static constexpr int kIconSize = 16;
    static constexpr int kHeight = 34;

    explicit OpsSearchField(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void applyPalette();
};

}  // namespace virel
