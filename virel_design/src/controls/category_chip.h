#pragma once

#include "virel_design/src/virel_color.h"
#include "virel_design/src/virel_icon.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace virel::design {

class InkEffect;

// A compact filter chip: optional icon and label with corner radius 4. Selected it is tinted in its colour
// (the accent unless given); otherwise panel and border with secondary text. A tap calls onTap; the caller owns
// the selection and passes it back with setSelected, which animates over 200 ms.
class CategoryChip : public QAbstractButton {
    Q_OBJECT
  public:
    CategoryChip(const QString& label, bool selected, std::function<void()> onTap,
                 std::optional<VirelColor> color = std::nullopt, VirelIcon icon = {}, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setLabel(const QString& label);
    void setOnTap(std::function<void()> onTap);

    struct Colors {
        QColor fill;
        QColor border;
        QColor foreground;
    };
    // The colours of the settled state in a palette.
    Colors colorsFor(bool selected, const VirelPalette& palette) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont labelFont(bool selected) const;
    // The selection on screen: the animated value while it runs, else the settled 0 or 1.
    double progress() const;

    bool selected_;
    std::function<void()> onTap_;
    std::optional<VirelColor> color_;
    VirelIcon icon_;
    InkEffect* ink_;
    QVariantAnimation* selection_;  // 0 = not selected .. 1 = selected
};

}  // namespace virel::design
