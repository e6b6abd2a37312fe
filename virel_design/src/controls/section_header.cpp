/*
 * Measures and paints a one-line caption of bar, title and count. sizeHint and paintEvent share
 * the same fonts and gaps, so a header given its hinted width shows the title in full; a change to
 * one must be matched in the other.
 */
#include "virel_design/src/controls/section_header.h"

#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace virel::design {
namespace {

constexpr int kBarWidth = 3;
constexpr int kBarHeight = 14;
constexpr int kHeaderGap = 8;

QFont titleFont() { return interfaceFont(11, 700, 1.2); }
QFont countFont() { return interfaceFont(11); }

}  // namespace

SectionHeader::SectionHeader(const QString& title, int count, VirelColor color, QWidget* parent)
    : QWidget(parent), title_(title), count_(count), color_(color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SectionHeader::setTitle(const QString& title) {
    title_ = title;
    // The title's length feeds sizeHint, so the parent layout must ask again; setColor needs only
    // a repaint.
    updateGeometry();
    update();
}

void SectionHeader::setCount(int count) {
    count_ = count;
    updateGeometry();
    update();
}

void SectionHeader::setColor(VirelColor color) {
    color_ = color;
    update();
}

QSize SectionHeader::sizeHint() const {
    const QFontMetricsF title(titleFont());
    const QFontMetricsF count(countFont());
    // Measured in upper case, as painted. A title 60 wide and a count 14 wide give 3 + 8 + 60 + 8
    // + 14 = 93.
    const qreal w = kBarWidth + kHeaderGap + title.horizontalAdvance(title_.toUpper()) + kHeaderGap +
                    count.horizontalAdvance(QString::number(count_));
    const qreal h = std::max<qreal>({kBarHeight, title.height(), count.height()});
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

// Gives up the title's width but not the height, so a narrow header elides instead of clipping
// vertically.
QSize SectionHeader::minimumSizeHint() const { return QSize(kBarWidth + kHeaderGap, sizeHint().height()); }

void SectionHeader::paintEvent(QPaintEvent*) {
    const VirelPalette p = VirelPalette::of(this);
    const QColor color = color_.resolve(p);
    QPainter painter(this);
    painter.fillRect(QRectF(0, (height() - kBarHeight) / 2.0, kBarWidth, kBarHeight), color);

    const QString countText = QString::number(count_);
    const QFont cf = countFont();
    const QFontMetricsF cm(cf);
    const qreal countWidth = cm.horizontalAdvance(countText);
    const QFont tf = titleFont();
    const QFontMetricsF tm(tf);
    const qreal x = kBarWidth + kHeaderGap;
    // The count's room is set aside first: at width 200 with a count 14 wide, the title gets 200 -
    // 11 - 8 - 14 = 167.
    const qreal room = std::max<qreal>(0, width() - x - kHeaderGap - countWidth);
    const QString title = tm.elidedText(title_.toUpper(), Qt::ElideRight, room);
    painter.setFont(tf);
    painter.setPen(color);
    // drawText places the baseline at the point, so the ascent is added to the top of the centred
    // line.
    painter.drawText(QPointF(x, (height() - tm.height()) / 2.0 + tm.ascent()), title);
    painter.setFont(cf);
    painter.setPen(p.textMuted());
    painter.drawText(
        QPointF(x + tm.horizontalAdvance(title) + kHeaderGap, (height() - cm.height()) / 2.0 + cm.ascent()), countText);
}

}  // namespace virel::design
