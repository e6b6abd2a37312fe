#include "virel_design/src/controls/virel_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace virel::design {

VirelLabel::VirelLabel(const QString& text, const QFont& font, VirelColor color, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void VirelLabel::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    updateGeometry();
    update();
}

void VirelLabel::setColor(VirelColor color) {
    color_ = color;
    update();
}

void VirelLabel::setTextFont(const QFont& font) {
    font_ = font;
    updateGeometry();
    update();
}

void VirelLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void VirelLabel::setWordWrap(bool wrap) {
    wrap_ = wrap;
    QSizePolicy policy = sizePolicy();
    // A fixed vertical policy would hold a wrapped label to the height of one line.
    policy.setVerticalPolicy(wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
}

void VirelLabel::setLineHeight(double multiple) {
    lineHeight_ = multiple;
    updateGeometry();
}

void VirelLabel::setMaxLines(int lines) {
    maxLines_ = std::max(0, lines);
    updateGeometry();
    update();
}

qreal VirelLabel::lineStep() const {
    const QFontMetricsF fm(font_);
    const qreal natural = fm.height();
    if (lineHeight_ <= 0.0) return natural;
    const qreal size = font_.pixelSize() > 0 ? font_.pixelSize() : font_.pointSizeF();
    return std::max(natural, size * lineHeight_);
}

QList<VirelLabel::Line> VirelLabel::layoutLines(qreal width) const {
    QList<Line> lines;
    if (!wrap_) {
        lines.append({0, static_cast<int>(text_.size())});
        return lines;
    }
    // A line feed of the text is a line break (QTextLayout breaks only at a line separator); the same length
    // keeps the lines' offsets those of the text.
    QString broken = text_;
    broken.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    QTextLayout layout(broken, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max<qreal>(width, 1.0));
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    if (lines.isEmpty()) lines.append({0, 0});
    if (maxLines_ > 0 && lines.size() > maxLines_) {
        // The last line shown holds the rest of the text, which the painter cuts to the width.
        lines.resize(maxLines_);
        lines.last().length = static_cast<int>(text_.size()) - lines.last().start;
    }
    return lines;
}

QStringList VirelLabel::shownLines(int width) const {
    const QFontMetricsF fm(font_);
    QStringList shown;
    for (const Line& line : layoutLines(width)) {
        QString part = text_.mid(line.start, line.length);
        // The cut last line may span line feeds of the text.
        if (wrap_) part = part.trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (fm.horizontalAdvance(part) > width) part = fm.elidedText(part, Qt::ElideRight, width);
        shown.append(part);
    }
    return shown;
}

QSize VirelLabel::sizeHint() const {
    const qreal w = QFontMetricsF(font_).horizontalAdvance(text_);
    if (!wrap_) return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(lineStep())));
    // A wrapping label prefers one line; the layout asks heightForWidth for the width it gives.
    return QSize(static_cast<int>(std::ceil(w)), heightForWidth(static_cast<int>(std::ceil(w))));
}

QSize VirelLabel::minimumSizeHint() const {
    if (wrap_) return QSize(0, static_cast<int>(std::ceil(lineStep())));
    // A single line may be elided down to its first letters.
    return QSize(std::min(sizeHint().width(), QFontMetrics(font_).horizontalAdvance(QStringLiteral("M…"))),
                 static_cast<int>(std::ceil(lineStep())));
}

int VirelLabel::heightForWidth(int width) const {
    if (!wrap_) return sizeHint().height();
    const auto lines = layoutLines(width);
    return static_cast<int>(std::ceil(lines.size() * lineStep()));
}

void VirelLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color_.resolve(VirelPalette::of(this)));
    const QFontMetricsF fm(font_);
    const qreal step = lineStep();
    const QStringList lines = shownLines(width());
    // Lines are centred vertically in their step, and the block in the widget.
    qreal y = (height() - step * lines.size()) / 2.0;
    for (const QString& part : lines) {
        const qreal w = fm.horizontalAdvance(part);
        qreal x = 0;
        if (alignment_ & Qt::AlignHCenter) x = (width() - w) / 2.0;
        if (alignment_ & Qt::AlignRight) x = width() - w;
        const qreal baseline = y + (step - fm.height()) / 2.0 + fm.ascent();
        painter.drawText(QPointF(x, baseline), part);
        y += step;
    }
}

}  // namespace virel::design
