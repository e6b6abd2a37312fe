#include "app/features/ssh/ops_assistant/ops_danger_confirm.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace virel {
namespace {

constexpr double kDangerScrimAlpha = 0.54;
constexpr int kCardPadding = 24;

// The card behind the question: the panel colour with a 1-px border.
class ConfirmCard : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        const design::VirelPalette palette = design::VirelPalette::of(this);
        QPainter p(this);
        p.fillRect(rect(), palette.panel());
        p.setPen(QPen(palette.border(), 1.0));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The question's two answers: a text button in the accent, or a button filled in the danger colour.
class DangerAnswerButton : public QAbstractButton {
  public:
    DangerAnswerButton(const QString& label, bool filled, QWidget* parent) : QAbstractButton(parent), filled_(filled) {
        setText(label);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        ink_ = new design::InkEffect(this);
    }

    QSize sizeHint() const override {
        const QFontMetricsF fm(labelFont());
        return QSize(std::max(64, static_cast<int>(std::ceil(fm.horizontalAdvance(text()))) + 2 * 16), 36);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        const design::VirelPalette palette = design::VirelPalette::of(this);
        const QColor fill = filled_ ? palette.danger() : QColor(Qt::transparent);
        const QColor label = filled_ ? design::onAccent(palette) : palette.accent();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRect(QRectF(rect()));
        p.fillRect(rect(), fill);
        ink_->paint(p, shape, label);
        if (hasFocus()) {
            p.setPen(QPen(filled_ ? label : palette.accent(), 1.0, Qt::DotLine));
            p.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
        }
        p.setFont(labelFont());
        p.setPen(label);
        p.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }

  private:
    static QFont labelFont() { return design::interfaceFont(13, 600); }

    bool filled_;
    design::InkEffect* ink_;
};

}  // namespace

OpsDangerConfirm::OpsDangerConfirm(const QString& command, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setObjectName(QStringLiteral("opsDangerConfirm"));

    card_ = new ConfirmCard(this);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, 16);
    column->setSpacing(0);
    auto* title = new design::VirelLabel(QStringLiteral("危险命令"), design::interfaceFont(18, 600),
                                         design::VirelColorRole::danger, card_);
    title->setObjectName(QStringLiteral("opsDangerTitle"));
    column->addWidget(title);
    column->addSpacing(16);
    auto* content = new design::VirelLabel(command, design::monoFont(13), design::VirelColorRole::text, card_);
    content->setObjectName(QStringLiteral("opsDangerCommand"));
    content->setWordWrap(true);
    column->addWidget(content);
    column->addSpacing(24);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new DangerAnswerButton(QStringLiteral("取消"), false, card_);
    confirm_ = new DangerAnswerButton(QStringLiteral("填入"), true, card_);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addLayout(actions);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QAbstractButton::clicked, this, &QDialog::accept);
    // No is the answer Enter gives until the user picks yes on purpose.
    cancel_->setFocus();
}

void OpsDangerConfirm::coverWindow() {
    // The scrim covers the window below the whole dialog stack (the assistant is a dialog of its own).
    QWidget* base = parentWidget() ? parentWidget()->window() : nullptr;
    while (base && qobject_cast<QDialog*>(base) && base->parentWidget()) base = base->parentWidget()->window();
    QRect area;
    if (base) {
        area = QRect(base->mapToGlobal(QPoint(0, 0)), base->size());
    } else if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        area = s->availableGeometry();
    }
    setGeometry(area);
    const int available = std::max(0, area.width() - 2 * kCardPadding);
    const int width = std::min(available, std::clamp(card_->sizeHint().width(), kMinCardWidth, kMaxCardWidth));
    const int height = card_->hasHeightForWidth() ? card_->heightForWidth(width) : card_->sizeHint().height();
    card_->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

void OpsDangerConfirm::showEvent(QShowEvent* event) {
    coverWindow();
    QDialog::showEvent(event);
}

void OpsDangerConfirm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), design::withAlpha(Qt::black, kDangerScrimAlpha));
}

void OpsDangerConfirm::mousePressEvent(QMouseEvent* event) {
    // A tap on the scrim around the card is a no.
    if (!card_->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

}  // namespace virel
