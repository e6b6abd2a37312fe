#pragma once

#include <QAbstractButton>
#include <QColor>

namespace virel {

namespace design {
class InkEffect;
struct VirelPalette;
}  // namespace design

// A category chip of the assistant's chip bar: square-cornered and compact, no check mark, label 11 at weight
// 600. Selected: accent fill and border, the label in the page background; otherwise surface, border and the
// secondary text colour. The bar owns the selection; every tap is reported, the selected chip's too.
class OpsCategoryChip : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kHeight = 28;

    explicit OpsCategoryChip(const QString& category, QWidget* parent = nullptr);

    const QString& category() const { return category_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    struct Colors {
        QColor fill;
        QColor border;
        QColor label;
    };
    static Colors colorsFor(bool selected, const design::VirelPalette& palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString category_;
    bool selected_ = false;
    design::InkEffect* ink_;
};

}  // namespace virel
