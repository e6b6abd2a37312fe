/*
 * Lays a range of real values over a slider that knows only whole steps, and shows the value
 * beside it and, during a drag, in a bubble. A user's move goes out through onChanged_ as a step's
 * value; the tile does not record it, but waits for its owner to call setValue, which sets value_,
 * the handle and both labels. Each event that can move or resize the bubble ends in placeBubble,
 * which alone decides whether it is visible.
 */
#include "app/features/settings/slider_tile.h"

#include "app/features/settings/setting_slider.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace virel {
namespace {

constexpr int kBubblePaddingX = 8;
constexpr int kBubbleHeight = 24;
constexpr int kBubblePointer = 5;

QFont valueFont() { return design::monoFont(13, 600); }

// The value above the dragged handle: a tag in the accent colour pointing down at it.
class SliderValueBubble : public QWidget {
  public:
    // The bubble lies over its sibling widgets, so it lets mouse events through to them.
    explicit SliderValueBubble(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void setText(const QString& text) {
        text_ = text;
        // Measured in the font paintEvent draws with. A text 10 px wide gives 10 + 16 = 26 px; one
        // of 5 px is held at the minimum of 24.
        const QFontMetrics fm(valueFont());
        resize(std::max(kBubbleHeight, fm.horizontalAdvance(text_) + 2 * kBubblePaddingX),
               kBubbleHeight + kBubblePointer);
        update();
    }
    const QString& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        const design::VirelPalette palette = design::VirelPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body(0, 0, width(), kBubbleHeight);
        QPainterPath shape;
        shape.addRoundedRect(body, 4, 4);
        QPainterPath pointer;
        const double mid = width() / 2.0;
        // The pointer starts 1 px inside the body, so that the united shape has no seam between
        // the two when antialiased.
        pointer.moveTo(mid - kBubblePointer, kBubbleHeight - 1);
        pointer.lineTo(mid, height());
        pointer.lineTo(mid + kBubblePointer, kBubbleHeight - 1);
        pointer.closeSubpath();
        p.fillPath(shape.united(pointer), palette.accent());
        p.setFont(valueFont());
        p.setPen(design::onAccent(palette));
        p.drawText(body, Qt::AlignCenter, text_);
    }

  private:
    QString text_;
};

}  // namespace

// Fewer than one division is raised to one, which leaves the two ends as positions and keeps
// stepValue from dividing by zero.
SliderTile::SliderTile(const QString& label, const QString& subtitle, double min, double max, int divisions,
                       ValueLabel valueLabel, std::function<void(double)> onChanged, QWidget* parent)
    : QWidget(parent),
      min_(min),
      max_(max),
      divisions_(std::max(1, divisions)),
      valueText_(std::move(valueLabel)),
      onChanged_(std::move(onChanged)),
      value_(min) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    label_ = new design::VirelLabel(label, design::interfaceFont(14), design::VirelColorRole::text, this);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    valueLabel_ = new design::VirelLabel(QString(), valueFont(), design::VirelColorRole::accent, this);
    valueLabel_->setAlignment(Qt::AlignRight);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    row->addWidget(valueLabel_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    if (!subtitle.isEmpty()) {
        subtitle_ =
            new design::VirelLabel(subtitle, design::interfaceFont(11), design::VirelColorRole::textMuted, this);
        subtitle_->setWordWrap(true);
        column->addWidget(subtitle_);
    }
    slider_ = new SettingSlider(divisions_, this);
    slider_->setAccessibleName(label);
    column->addWidget(slider_);
    bubble_ = new SliderValueBubble(this);

    // Reports the step only; value_ and the label still hold the old value until the owner calls
    // setValue.
    connect(slider_, &QSlider::valueChanged, this, [this](int index) {
        if (onChanged_) onChanged_(stepValue(index));
        placeBubble();
    });
    // Pressing the handle without moving it changes no value, so the bubble needs this signal to
    // appear, and the release to go away.
    connect(slider_, &QSlider::sliderPressed, this, [this] { placeBubble(); });
    connect(slider_, &QSlider::sliderReleased, this, [this] { placeBubble(); });
    // Comes last because it uses the slider, the value label and the bubble.
    setValue(min);
}

// The ends return min_ and max_ exactly, free of rounding, and catch an index outside the range.
// For 5 to 60 in 11 divisions, index 3 gives 5 + 55 * 3 / 11 = 20.
double SliderTile::stepValue(int index) const {
    if (index <= 0) return min_;
    if (index >= divisions_) return max_;
    return min_ + (max_ - min_) * index / divisions_;
}

// With 5 to 60 in 11 divisions, 22 is 3.4 steps up: the handle goes to step 3, which stands for
// 20, while the label still says 22. An empty range or a value that is not finite puts the handle
// at step 0.
void SliderTile::setValue(double value) {
    value_ = value;
    const double share = max_ > min_ ? (value - min_) / (max_ - min_) : 0.0;
    const int index =
        std::isfinite(share) ? std::clamp(static_cast<int>(std::lround(share * divisions_)), 0, divisions_) : 0;
    {
        // Without the blocker, showing a stored 22 would report step 3 through valueChanged, and
        // the owner would store 20 over it.
        const QSignalBlocker blocker(slider_);
        slider_->setValue(index);
    }
    slider_->update();
    showLabel(valueText_ ? valueText_(value) : QString::number(value));
}

// The text is set before placing, as it changes the bubble's width and so its centring.
void SliderTile::showLabel(const QString& text) {
    valueLabel_->setText(text);
    static_cast<SliderValueBubble*>(bubble_)->setText(text);
    placeBubble();
}

void SliderTile::placeBubble() {
    if (!slider_->isSliderDown()) {
        bubble_->hide();
        return;
    }
    const QPoint handle = slider_->mapTo(this, slider_->positionOf(slider_->sliderPosition()));
    const int top = handle.y() - SettingSlider::kHandleRadius - 2 - bubble_->height();
    // Centred on the handle but kept inside the tile: 40 px wide in a tile of 300, with the handle
    // at 290, it sits at 260 and not 270. The inner max keeps the upper bound from falling below
    // 0, which std::clamp does not allow.
    const int left = std::clamp(handle.x() - bubble_->width() / 2, 0, std::max(0, width() - bubble_->width()));
    bubble_->move(left, std::max(0, top));
    bubble_->show();
    bubble_->raise();
}

// A new width moves the handle, so a bubble that is showing must follow it.
void SliderTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBubble();
}

}  // namespace virel
