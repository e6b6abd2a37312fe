/*
 * Stacks a title row, a content box and a footer in one column and paints a frame with two cut
 * corners behind them. The title row and the footer box start hidden and appear when they are
 * given something to show. Child, trailing widget and footer are exchanged through replace(),
 * which deletes the previous widget. Painting goes from the background through the footer band to
 * the border, and follows the same outline that chamferRegion() offers as a region.
 */
#include "virel_design/src/controls/hud_panel.h"

#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_palette.h"
#include "virel_design/src/virel_theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace virel::design {
namespace {

constexpr int kMarker = 8;
constexpr int kMarkerGap = 10;
// Insets of the title row and the footer band inside the border.
constexpr QMargins kTitleInsets{14, 12, 14, 10};
constexpr QMargins kFooterInsets{14, 10, 14, 10};
// A dynamic property lets any QWidget carry the mark, whatever its class; isChamfered() gives
// false for a null widget or one without it.
constexpr char kChamferedProperty[] = "virelChamferedOutline";

// The 8 x 8 accent square before a panel title.
class TitleMarker : public QWidget {
  public:
    explicit TitleMarker(QWidget* parent) : QWidget(parent) { setFixedSize(kMarker, kMarker); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(VirelPalette::of(this).accent());
        p.drawRoundedRect(QRectF(rect()), 1, 1);
    }
};

}  // namespace

void HudPanel::markChamfered(QWidget* widget) {
    if (widget) widget->setProperty(kChamferedProperty, true);
}

bool HudPanel::isChamfered(const QWidget* widget) { return widget && widget->property(kChamferedProperty).toBool(); }

HudPanel::HudPanel(QWidget* child, QWidget* parent) : QWidget(parent) {
    markChamfered(this);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(1, 1, 1, 1);  // the border
    column_->setSpacing(0);

    titleRow_ = new QWidget(this);
    titleRow_->setObjectName(QStringLiteral("hudPanelTitleRow"));
    titleLayout_ = new QHBoxLayout(titleRow_);
    titleLayout_->setContentsMargins(kTitleInsets);
    titleLayout_->setSpacing(0);
    titleLayout_->addWidget(new TitleMarker(titleRow_), 0, Qt::AlignVCenter);
    titleLayout_->addSpacing(kMarkerGap);
    titleLabel_ = new VirelLabel(QString(), textStyles().labelLarge.font(), VirelColorRole::accent, titleRow_);
    titleLabel_->setObjectName(QStringLiteral("hudPanelTitle"));
    titleLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    titleLayout_->addWidget(titleLabel_, 1, Qt::AlignVCenter);
    titleRow_->hide();
    column_->addWidget(titleRow_);

    contentBox_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(contentBox_);
    contentLayout_->setContentsMargins(padding_);
    contentLayout_->setSpacing(0);
    column_->addWidget(contentBox_, 0);

    footerBox_ = new QWidget(this);
    footerBox_->setObjectName(QStringLiteral("hudPanelFooter"));
    footerLayout_ = new QVBoxLayout(footerBox_);
    footerLayout_->setContentsMargins(kFooterInsets);
    footerLayout_->setSpacing(0);
    footerBox_->hide();
    column_->addWidget(footerBox_);

    // Comes after contentBox_ has joined column_, because setStretchFactor finds the widget's
    // entry in the layout. setChild likewise needs contentLayout_.
    setExpand(false);
    setChild(child);
}

// Puts a widget into a slot and its layout, and tells whether the slot changed. The slot is a
// QPointer, so it reads as null once its widget has been deleted elsewhere. Null as the new widget
// just empties the slot.
bool HudPanel::replace(QPointer<QWidget>& slot, QWidget* widget, QBoxLayout* into, int stretch,
                       Qt::Alignment alignment) {
    // Passing the current widget again must stop here, or the code below would delete the very
    // widget it is to show.
    if (slot == widget) return false;
    if (slot) {
        into->removeWidget(slot);
        // Deleted later, not at once, so a widget may be replaced from within one of its own
        // signal handlers.
        slot->deleteLater();
    }
    slot = widget;
    if (widget) into->addWidget(widget, stretch, alignment);
    return true;
}

void HudPanel::setChild(QWidget* child) {
    replace(child_, child, contentLayout_, 1);
    updateGeometry();
}

void HudPanel::setPadding(const QMargins& padding) {
    padding_ = padding;
    contentLayout_->setContentsMargins(padding);
}

void HudPanel::setTitle(const QString& title) {
    // The label is the only place the title is kept, so title() does not give back the caller's
    // casing.
    titleLabel_->setText(title.toUpper());
    titleRow_->setVisible(!title.isEmpty());
}

QString HudPanel::title() const { return titleLabel_->text(); }

// The widget joins the title row, whose visibility follows the title: without a title it stays out
// of sight.
void HudPanel::setTrailing(QWidget* trailing) { replace(trailing_, trailing, titleLayout_, 0, Qt::AlignVCenter); }

void HudPanel::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

void HudPanel::setExpand(bool expand) {
    expand_ = expand;
    column_->setStretchFactor(contentBox_, expand ? 1 : 0);
    // Maximum takes the size hint as the upper limit, so a panel that does not expand stays as
    // high as its contents; the stretch factor gives the content box the extra height otherwise.
    setSizePolicy(QSizePolicy::Preferred, expand ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    updateGeometry();
}

void HudPanel::setFooter(QWidget* footer) {
    if (replace(footer_, footer, footerLayout_, 0)) footerBox_->setVisible(footer != nullptr);
}

QPainterPath HudPanel::chamferPath(const QRectF& r) {
    // The cut is limited to half the shorter side, so the two corners cannot overlap: a 100 x 10
    // rectangle is cut by at most 5.
    const qreal c = std::min<qreal>(kChamfer, std::min(r.width(), r.height()) / 2.0);
    QPainterPath path;
    // Clockwise from the top edge; the top-left and bottom-right corners are cut, the other two
    // stay square.
    path.moveTo(r.left() + c, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom() - c);
    path.lineTo(r.right() - c, r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + c);
    path.closeSubpath();
    return path;
}

QRegion HudPanel::chamferRegion(const QRect& rect) {
    // A region consists of whole pixels, so the points are rounded and the slanted edges come out
    // stepped, without antialiasing.
    return QRegion(chamferPath(QRectF(rect)).toFillPolygon().toPolygon());
}

void HudPanel::paintEvent(QPaintEvent*) {
    const VirelPalette p = VirelPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath outline = chamferPath(bounds);
    // Keeps the rectangular footer band from showing outside the cut bottom-right corner.
    painter.setClipPath(outline);

    // An opaque-looking base is needed first, because the gradient starts at 0.9 opacity and would
    // let the parent show through.
    painter.fillPath(outline, p.surface());
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    gradient.setColorAt(0.0, withAlpha(p.panel(), 0.9));
    gradient.setColorAt(1.0, p.surface());
    painter.fillPath(outline, gradient);

    if (footer_ && footerBox_->isVisible()) {
        // footerBox_ is a direct child, so its geometry is already in the panel's coordinates. The
        // band runs to the outer edges, under the border drawn last.
        const QRectF band(bounds.left(), footerBox_->geometry().top(), bounds.width(),
                          bounds.bottom() - footerBox_->geometry().top());
        painter.fillRect(band, p.panel());
        painter.setPen(QPen(p.border(), 1.0));
        painter.drawLine(QPointF(band.left(), band.top() + 0.5), QPointF(band.right(), band.top() + 0.5));
    }

    // The border is drawn without the clip, which would otherwise trim the antialiased edge of its
    // slanted parts.
    painter.setClipping(false);
    painter.setPen(QPen(highlighted_ ? withAlpha(p.accent(), 0.55) : p.border(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chamferPath(bounds.adjusted(0.5, 0.5, -0.5, -0.5)));
}

}  // namespace virel::design
