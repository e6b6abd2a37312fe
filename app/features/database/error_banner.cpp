/*
 * Lays out a failure strip and paints its tint and error sign by hand, while child widgets carry
 * the text and the close button. Colour arrives in two ways: paintEvent() reads the palette
 * afresh, but the label holds a style sheet that applyPalette() has to rebuild at construction,
 * when the theme is applied and when the palette changes.
 */
#include "app/features/database/error_banner.h"

#include "app/features/database/db_icon_look.h"
#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace virel {

namespace {
constexpr int kIconSize = 16;
// Left margin kept free for the painted sign: 12 before it, 16 for it and 8 after it, so the label
// starts at 36.
constexpr int kIconSpace = 12 + kIconSize + 8;
}  // namespace

ErrorBanner::ErrorBanner(std::function<void()> onClose, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kIconSpace, 6, 6, 6);
    row->setSpacing(8);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("dbErrorText"));
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label_->setWordWrap(true);
    label_->setFont(design::interfaceFont(12));
    close_ =
        new design::IconButton(design::VirelIcon::material(QStringLiteral("close")), design::VirelColorRole::danger,
                               QStringLiteral("关闭"), dbIconLook(14), std::move(onClose), this);
    row->addWidget(label_, 1);
    row->addWidget(close_, 0, Qt::AlignTop);
    applyPalette();
    // instance() may give null; the strip then follows palette changes only.
    if (auto* theme = design::ThemeController::instance()) {
        connect(theme, &design::ThemeController::appearanceApplied, this, [this] { applyPalette(); });
    }
}

void ErrorBanner::setText(const QString& text) { label_->setText(text); }

QString ErrorBanner::text() const { return label_->text(); }

void ErrorBanner::applyPalette() {
    const design::VirelPalette p = design::VirelPalette::of(this);
    // HexArgb keeps the alpha of the colour, and the name selector holds the rule to this label.
    label_->setStyleSheet(QStringLiteral("QLabel#dbErrorText { color: %1; background: transparent; }")
                              .arg(p.danger().name(QColor::HexArgb)));
}

void ErrorBanner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyPalette();
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    // Only a 12% tint, so what lies behind the strip shows through.
    p.fillRect(rect(), design::withAlpha(palette.danger(), 0.12));
    // Beside the first line of the text, however many lines it wraps to.
    const QRectF sign(12, label_->geometry().top() + (label_->fontMetrics().height() - kIconSize) / 2.0, kIconSize,
                      kIconSize);
    design::VirelIcon::material(QStringLiteral("error")).paint(p, sign, palette.danger());
}

}  // namespace virel
