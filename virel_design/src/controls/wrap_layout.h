#pragma once

#include <QLayout>
#include <QList>

namespace virel::design {

// Lays items out left to right and wraps into further runs when the width runs out; items are centred
// vertically within their run.
class WrapLayout : public QLayout {
  public:
    explicit WrapLayout(QWidget* parent = nullptr, int spacing = 8, int runSpacing = 8);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int spacing_;
    int runSpacing_;
};

}  // namespace virel::design
