#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace virel::design {

class VirelButton;

struct EmptyGuideStep {
    QString title;
    QString detail;
};

// The empty state of a list: a centred column at most 420 wide with a title, an optional subtitle, numbered
// steps and a full-width primary "新建资产" button.
class EmptyGuide : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxWidth = 420;

    EmptyGuide(const QString& title, const QString& subtitle, QList<EmptyGuideStep> steps,
               std::function<void()> onCreate, QWidget* parent = nullptr);

    VirelButton* createButton() const { return create_; }
    // The column that holds the guide (for tests of its spacing).
    QWidget* column() const { return column_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int columnWidth(int width) const;
    void relayout();

    QWidget* column_;
    VirelButton* create_;
};

}  // namespace virel::design
