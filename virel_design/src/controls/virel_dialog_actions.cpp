/*
 * Lays out a cancel and a confirm button in one row and passes their clicks to two callbacks. Both
 * are the local pill-shaped button, which paints itself from the palette and its enabled state.
 * setBusy is the one place that changes the busy flag, the confirm button's enabled state, its
 * label and the spinner, so that they agree; the constructor ends with it, once all of these
 * exist. An empty callback makes its button's click do nothing.
 */
#include "virel_design/src/controls/virel_dialog_actions.h"

#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_palette.h"
#include "virel_design/src/virel_theme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace virel::design {
namespace {

constexpr int kActionHeight = 40;
constexpr int kActionGap = 10;
constexpr int kSpinner = 18;

// A pill-shaped dialog button: outlined (cancel) or filled with the accent (confirm).
class ActionButton : public QAbstractButton {
  public:
    ActionButton(bool filled, const QString& label, QWidget* parent) : QAbstractButton(parent), filled_(filled) {
        setText(label);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // With the width hint ignored, the row's stretch factors alone share out the width,
        // however long the labels are.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        ink_ = new InkEffect(this);
    }

    // Hides the label in painting only. The text stays set, so the size hint does not change while
    // the spinner shows.
    void setLabelShown(bool shown) {
        labelShown_ = shown;
        update();
    }

    QSize sizeHint() const override {
        const QFontMetricsF fm(labelFont());
        return QSize(static_cast<int>(fm.horizontalAdvance(text())) + 48, kActionHeight);
    }
    QSize minimumSizeHint() const override { return QSize(kActionHeight, kActionHeight); }

  protected:
    QFont labelFont() const { return textStyles().labelLarge.font(); }

    void paintEvent(QPaintEvent*) override {
        const VirelPalette p = VirelPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Half the height rounds the ends to semicircles: a button 40 high has a shape 39 high and
        // a radius of 19.5.
        const qreal radius = r.height() / 2.0;
        QPainterPath shape;
        shape.addRoundedRect(r, radius, radius);
        QColor foreground;
        if (filled_) {
            const bool enabled = isEnabled();
            // A disabled confirm button drops the accent for faint tints of the text colour, 0.12
            // for the fill and 0.38 for the label.
            painter.fillPath(shape, enabled ? p.accent() : withAlpha(p.text(), 0.12));
            foreground = enabled ? onAccent(p) : withAlpha(p.text(), 0.38);
        } else {
            foreground = p.text();
            painter.setPen(QPen(p.border(), 1.0));
            // The painter has no brush yet, so this draws the outline alone and the dialog shows
            // through.
            painter.drawPath(shape);
        }
        ink_->paint(painter, shape, foreground);
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(p.accent(), 1.0));
            painter.setBrush(Qt::NoBrush);
            // The radius shrinks by the same 2 px as the rectangle, which keeps the ring parallel
            // to the outline (19.5 becomes 17.5).
            painter.drawRoundedRect(r.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
        }
        // Leaves only after the shape, ink and focus ring are drawn, so a button without its label
        // still looks like a button.
        if (!labelShown_) return;
        const QFont f = labelFont();
        const QFontMetricsF fm(f);
        // Keeps 12 px free at each end; a longer label is cut with an ellipsis.
        const QString shown = fm.elidedText(text(), Qt::ElideRight, width() - 24);
        painter.setFont(f);
        painter.setPen(foreground);
        painter.drawText(
            QPointF((width() - fm.horizontalAdvance(shown)) / 2.0, (height() - fm.height()) / 2.0 + fm.ascent()),
            shown);
    }

  private:
    bool filled_;
    bool labelShown_ = true;
    InkEffect* ink_;
};

}  // namespace

VirelDialogActions::VirelDialogActions(const QString& confirmLabel, std::function<void()> onConfirm,
                                       std::function<void()> onCancel, bool busy, QWidget* parent)
    : QWidget(parent), onConfirm_(std::move(onConfirm)), onCancel_(std::move(onCancel)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kActionGap);
    cancel_ = new ActionButton(false, QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("dialogCancel"));
    confirm_ = new ActionButton(true, confirmLabel, this);
    confirm_->setObjectName(QStringLiteral("dialogConfirm"));
    row->addWidget(cancel_, 1);
    // Stretch 1 to 2: a row 310 wide less the gap of 10 leaves 300, so cancel gets 100 and confirm
    // 200.
    row->addWidget(confirm_, 2);

    spinner_ = new BusySpinner(kSpinner, 2.0, VirelColorRole::accent, confirm_);
    // A layout inside the button keeps the spinner in its middle at whatever width the row gives
    // it.
    auto* centre = new QHBoxLayout(confirm_);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(spinner_, 0, Qt::AlignCenter);
    spinner_->hide();

    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (onCancel_) onCancel_();
    });
    connect(confirm_, &QAbstractButton::clicked, this, [this] {
        // The button is disabled while busy, but a caller can enable it through confirmButton();
        // the flag still holds the callback back then.
        if (!busy_ && onConfirm_) onConfirm_();
    });
    setBusy(busy);
}

void VirelDialogActions::setBusy(bool busy) {
    busy_ = busy;
    confirm_->setEnabled(!busy);
    // The cast holds because confirm_ is set only in the constructor, and to an ActionButton.
    static_cast<ActionButton*>(confirm_)->setLabelShown(!busy);
    spinner_->setVisible(busy);
}

void VirelDialogActions::setConfirmLabel(const QString& label) {
    // May be called while busy: the new text is kept and appears when setBusy(false) shows the
    // label again.
    confirm_->setText(label);
    confirm_->update();
}

}  // namespace virel::design
