#pragma once

#include <QAbstractButton>

#include <functional>

namespace virel {

// One tab of the database screen's chrome bar: text 12; selected, an accent fill at 15 %, a 2-px accent line
// below and bold accent text, otherwise secondary text at weight 500. It stays usable while the screen is busy.
class TabChip : public QAbstractButton {
    Q_OBJECT
  public:
    TabChip(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont labelFont() const;

    bool selected_ = false;
};

}  // namespace virel
