/*
 * Shows a text whole, on one line or cut into chunks that fit the width. linesFor() is the single
 * source of the split: heightForWidth() counts its lines and paintEvent() draws them, so measured
 * and painted lines agree. The size hint asks for one full line. After a resize, a breakable label
 * raises or lowers its minimum height to what its new width needs.
 */
#include "virel_design/src/controls/fingerprint_label.h"

#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace virel::design {
namespace {

// A breakable fingerprint goes down to this many lines before it asks for more width.
constexpr int kMostLines = 4;

}  // namespace

QFont FingerprintLabel::fingerprintFont(int pixelSize) {
    QFont font = monoFont(pixelSize);
    font.setFamilies({kMonoFontFamily, QStringLiteral("Menlo"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
                      QStringLiteral("monospace")});
    return font;
}

FingerprintLabel::FingerprintLabel(const QString& fingerprint, int pixelSize, VirelColor color, bool breakable,
                                   QWidget* parent)
    : QWidget(parent),
      text_(fingerprint.trimmed()),
      font_(fingerprintFont(pixelSize)),
      color_(color),
      breakable_(breakable) {
    // An unbreakable label is fixed to its hint in width; a breakable one may be squeezed and
    // trades width for height.
    QSizePolicy policy(breakable ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(breakable);
    setSizePolicy(policy);
}

void FingerprintLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

int FingerprintLabel::fullWidth() const {
    // Rounded up, so that a label of exactly this width holds the text on one line.
    return static_cast<int>(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_)));
}

QStringList FingerprintLabel::linesFor(int width) const {
    if (!breakable_ || text_.isEmpty() || width >= fullWidth()) return {text_};
    const QFontMetricsF metrics(font_);
    // The fewest lines of equal length that fit: chunks of ceil(length / n) characters, the last one at most
    // n - 1 shorter than the others.
    const qsizetype length = text_.size();
    for (qsizetype lines = 2; lines <= length; ++lines) {
        const qsizetype chunk = (length + lines - 1) / lines;
        // Measuring the first chunk is enough, since characters in a monospaced font are equally
        // wide and no later chunk is longer. For 50 characters, n = 2 tries 25 and n = 3 tries 17,
        // which gives 17, 17 and 16. At n = length the split is taken even if a single character
        // does not fit, so the search ends.
        if (metrics.horizontalAdvance(text_.left(chunk)) <= width || lines == length) {
            QStringList out;
            for (qsizetype at = 0; at < length; at += chunk) out.append(text_.mid(at, chunk));
            return out;
        }
    }
    // Reached by a text of one character, for which the loop does not run.
    return {text_};
}

QSize FingerprintLabel::sizeHint() const { return QSize(fullWidth(), QFontMetrics(font_).lineSpacing()); }

QSize FingerprintLabel::minimumSizeHint() const {
    const int line = QFontMetrics(font_).lineSpacing();
    if (!breakable_) return QSize(fullWidth(), line);
    // The quarter is rounded up: 50 characters give a chunk of 13. At the resulting width
    // linesFor() needs no more than kMostLines lines.
    const qsizetype chunk = (text_.size() + kMostLines - 1) / kMostLines;
    const int width = static_cast<int>(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_.left(chunk))));
    return QSize(width, line);
}

int FingerprintLabel::heightForWidth(int width) const {
    return static_cast<int>(linesFor(width).size()) * QFontMetrics(font_).lineSpacing();
}

void FingerprintLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!breakable_) return;
    const int needed = heightForWidth(width());
    // Acting only on a real change keeps the layout pass that updateGeometry() asks for from
    // starting another one without end.
    if (minimumHeight() != needed) {
        setMinimumHeight(needed);
        updateGeometry();
    }
}

void FingerprintLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color_.resolve(VirelPalette::of(this)));
    const QFontMetricsF metrics(font_);
    const QStringList lines = linesFor(width());
    const qreal step = QFontMetricsF(font_).lineSpacing();
    // The lines are centred vertically as one block; alignment_ affects the horizontal position
    // alone.
    qreal y = (height() - step * static_cast<qreal>(lines.size())) / 2.0;
    for (const QString& line : lines) {
        const qreal w = metrics.horizontalAdvance(line);
        qreal x = 0;
        if (alignment_ & Qt::AlignHCenter) x = (width() - w) / 2.0;
        if (alignment_ & Qt::AlignRight) x = width() - w;
        painter.drawText(QPointF(x, y + metrics.ascent()), line);
        y += step;
    }
}

}  // namespace virel::design
