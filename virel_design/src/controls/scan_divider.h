#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace virel::design {

// A decorative strip 12 high: a line through the middle fading in from both ends to the accent in the centre,
// with a small tick at each end. Its picture is kept and drawn again until the accent or the width changes.
class ScanDivider : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 12;

    explicit ScanDivider(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(120, kHeight); }
    QSize minimumSizeHint() const override { return QSize(4, kHeight); }
    // How often the picture was drawn afresh (for tests of the cache).
    int renderCount() const { return renders_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap cache_;
    QColor cachedAccent_;
    int renders_ = 0;
};

}  // namespace virel::design
