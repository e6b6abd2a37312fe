/*
 * Builds a column of wrapped texts, numbered steps and a button once, in the constructor, and then
 * keeps that column centred by hand. The column has its own box layout, which yields the height
 * its texts need at a given width. relayout() turns this into a position and size, and runs after
 * construction, on each resize and whenever the column reports changed contents. The size hints
 * draw on the same layout, so an outer layout reserves height that matches the wrapping.
 */
#include "virel_design/src/controls/empty_guide.h"

#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"
#include "virel_design/src/virel_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace virel::design {
namespace {

constexpr int kNumberBox = 24;

// The 24 x 24 box with a step's number.
class StepNumber : public QWidget {
  public:
    StepNumber(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(kNumberBox, kNumberBox); }

  protected:
    void paintEvent(QPaintEvent*) override {
        const VirelPalette p = VirelPalette::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), withAlpha(p.accent(), 0.15));
        painter.setPen(QPen(withAlpha(p.accent(), 0.5), 1.0));
        // Half a pixel inward, the 1-px outline falls on the box's outermost pixels instead of
        // being spread over two.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setFont(interfaceFont(12, 700));
        painter.setPen(p.accent());
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

  private:
    int number_;
};

VirelLabel* wrappedLabel(const QString& text, const QFont& font, VirelColorRole role, QWidget* parent,
                         const QString& name) {
    auto* label = new VirelLabel(text, font, role, parent);
    label->setWordWrap(true);
    label->setObjectName(name);
    return label;
}

}  // namespace

EmptyGuide::EmptyGuide(const QString& title, const QString& subtitle, QList<EmptyGuideStep> steps,
                       std::function<void()> onCreate, QWidget* parent)
    : QWidget(parent) {
    const VirelTextTheme& text = textStyles();
    // The column is placed by hand (see relayout): box layouts do not carry the column's height-for-width
    // through a centring row, and the wrapped texts need it.
    column_ = new QWidget(this);
    // No layout of the guide holds the column, so nothing would place it anew when its contents
    // change; eventFilter watches for that.
    column_->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* col = new QVBoxLayout(column_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* titleLabel = wrappedLabel(title, text.headlineMedium.font(), VirelColorRole::text, column_,
                                    QStringLiteral("emptyGuideTitle"));
    titleLabel->setAlignment(Qt::AlignHCenter);
    titleLabel->setLineHeight(text.headlineMedium.lineHeight);
    col->addWidget(titleLabel);
    // Fixed spacings in a box layout add up: without a subtitle, these 8 px and the 24 before the
    // steps leave 32 between title and first step.
    col->addSpacing(8);
    if (!subtitle.isEmpty()) {
        auto* sub = wrappedLabel(subtitle, text.bodyMedium.font(), VirelColorRole::textSecondary, column_,
                                 QStringLiteral("emptyGuideSubtitle"));
        sub->setAlignment(Qt::AlignHCenter);
        sub->setLineHeight(text.bodyMedium.lineHeight);
        col->addWidget(sub);
    }
    if (!steps.isEmpty()) {
        col->addSpacing(24);
        for (int i = 0; i < steps.size(); ++i) {
            if (i > 0) col->addSpacing(14);
            auto* row = new QWidget(column_);
            row->setObjectName(QStringLiteral("emptyGuideStep"));
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(12);
            // Aligned to the top, the number stays beside the step's title when the detail wraps
            // onto more lines.
            rowLayout->addWidget(new StepNumber(i + 1, row), 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(wrappedLabel(steps[i].title, interfaceFont(14, 600), VirelColorRole::text, row,
                                          QStringLiteral("emptyGuideStepTitle")));
            texts->addWidget(wrappedLabel(steps[i].detail, interfaceFont(12), VirelColorRole::textSecondary, row,
                                          QStringLiteral("emptyGuideStepDetail")));
            // The stretch hands the texts all the width that the number box and the spacing leave.
            rowLayout->addLayout(texts, 1);
            col->addWidget(row);
        }
    }
    col->addSpacing(steps.isEmpty() ? 20 : 28);
    create_ = new VirelButton(QStringLiteral("新建资产"), std::move(onCreate), VirelButtonVariant::primary,
                              VirelIcon::material(QStringLiteral("add")), true, column_);
    create_->setObjectName(QStringLiteral("emptyGuideCreate"));
    col->addWidget(create_);
    // Needs the finished column, since its height is measured from the layout's contents.
    relayout();
}

// Clamped to 0..kMaxWidth: a guide 600 wide gets a column of 420, one 300 wide a column of 300.
int EmptyGuide::columnWidth(int width) const { return std::max(0, std::min(kMaxWidth, width)); }

// Takes the guide's width, not the column's. Beyond kMaxWidth the result no longer changes,
// because the column stops growing.
int EmptyGuide::heightForWidth(int width) const { return column_->layout()->totalHeightForWidth(columnWidth(width)); }

QSize EmptyGuide::sizeHint() const { return QSize(kMaxWidth, heightForWidth(kMaxWidth)); }

// A minimum width of 0 lets a layout make the guide narrower than its column's maximum; the column
// then shrinks with it.
QSize EmptyGuide::minimumSizeHint() const { return QSize(0, column_->layout()->totalMinimumSize().height()); }

// In a guide of 600 x 500, a column 300 high is placed at (90, 100). In one only 200 high, y would
// be -50 and is held at 0, so the overflow is at the bottom.
void EmptyGuide::relayout() {
    const int w = columnWidth(width());
    const int h = heightForWidth(width());
    // Centred both ways; higher than the guide, it keeps its top edge in view.
    column_->setGeometry((width() - w) / 2, std::max(0, (height() - h) / 2), w, h);
}

void EmptyGuide::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool EmptyGuide::eventFilter(QObject* watched, QEvent* event) {
    if (watched == column_ && event->type() == QEvent::LayoutRequest) {
        // The guide's own hints depend on the column, so the outer layout has to ask again; the
        // column is placed at once for the present size.
        updateGeometry();
        relayout();
    }
    // The event is passed on, so that the column still handles its own layout request.
    return QWidget::eventFilter(watched, event);
}

}  // namespace virel::design
