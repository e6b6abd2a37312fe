/*
 * Keeps one notice bar per window, found by object name or made on first use. Showing a notice
 * stores its text and colour, wraps and places the bar, raises it and starts the timer that hides
 * it. The wrapped lines are kept from placement to painting, so the height and the drawn text
 * agree. A resize of the window places the bar again, and showing, hiding or moving it while
 * visible refreshes the window's shape.
 */
#include "virel_design/src/controls/notice_area.h"

#include "virel_design/src/controls/window_shape.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>

#include <algorithm>

namespace virel::design {
namespace {

constexpr int kMargin = 16;
constexpr int kNoticePaddingX = 16;
// The least height of the bar; more lines make it taller.
constexpr int kNoticeHeight = 44;
constexpr int kMaxWidth = 640;
constexpr double kCornerRadius = 4;

QFont noticeFont() { return interfaceFont(13); }

// Breaks between words, and inside a word only when the word alone is wider than the line (Qt's wrap-anywhere
// flag broke "failed" into "faile" and "d" wherever the line ended).
QTextOption noticeTextOption() {
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

}  // namespace

NoticeArea::NoticeArea(QWidget* window) : QWidget(window), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("noticeArea"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    // An explicit hide keeps the bar hidden when its window is shown, which would otherwise show
    // its children too. The qualified name matches the one in show, where the class's own show
    // hides QWidget's.
    QWidget::hide();
}

NoticeArea* NoticeArea::of(QWidget* anchor) {
    if (!anchor) return nullptr;
    QWidget* window = anchor->window();
    // The name has to match the one set in the constructor, or each call would add another bar.
    if (auto* existing = window->findChild<NoticeArea*>(QStringLiteral("noticeArea"), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new NoticeArea(window);
}

void NoticeArea::show(const QString& text, VirelColor fill, std::chrono::milliseconds duration) {
    text_ = text;
    fill_ = fill;
    // Placing comes before showing, so the bar appears at its final size. If it is still hidden,
    // place leaves the window's shape to showEvent.
    place();
    raise();
    QWidget::show();
    update();
    // Starting a running timer restarts it, so a replacing notice gets its full duration.
    timer_->start(duration);
}

QColor NoticeArea::fillColor() const { return fill_.resolve(VirelPalette::of(this)); }

void NoticeArea::place() {
    QWidget* window = parentWidget();
    if (!window) return;
    // A window 800 wide gives a 640 bar at x = 80, and one 400 wide gives 368 at x = 16. Below 32
    // the width stops at 0, and the wrap width below at 1.
    const int width = std::max(0, std::min(window->width() - 2 * kMargin, kMaxWidth));
    // Long errors wrap onto further lines rather than losing their end.
    lines_ = wrapNoticeText(text_, std::max(1, width - 2 * kNoticePaddingX));
    const int lineHeight = QFontMetrics(noticeFont()).lineSpacing();
    // With a line spacing of 18, one line needs 42 and gets the minimum of 44, while two lines
    // need 60.
    const int height = std::max(kNoticeHeight, static_cast<int>(lines_.size()) * lineHeight + 24);
    setGeometry((window->width() - width) / 2, window->height() - kMargin - height, width, height);
    if (isVisible()) refreshWindowShape(window);
}

QRegion NoticeArea::outline() const {
    QPainterPath bar;
    bar.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    return QRegion(bar.toFillPolygon().toPolygon());
}

void NoticeArea::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshWindowShape(parentWidget());
}

void NoticeArea::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refreshWindowShape(parentWidget());
}

bool NoticeArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    // A hidden bar needs no raise here, because show raises it.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()) raise();
    return QWidget::eventFilter(watched, event);
}

void NoticeArea::paintEvent(QPaintEvent*) {
    const VirelPalette palette = VirelPalette::of(this);
    const QColor fill = fill_.resolve(palette);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // White on the danger colour, the body text on the neutral surface.
    const bool neutral = fill == palette.surface();
    p.setPen(neutral ? palette.text() : QColor(Qt::white));
    p.setFont(noticeFont());
    const QRect textRect = rect().adjusted(kNoticePaddingX, 0, -kNoticePaddingX, 0);
    // Drawn as plain text: whatever the message holds shows as it is.
    p.drawText(QRectF(textRect), lines_.join(u'\n'), noticeTextOption());
}

// Empty paragraphs are kept as empty lines: "a", a blank line and "b" give three entries, and an
// empty text gives one.
QStringList wrapNoticeText(const QString& text, int width) {
    QStringList lines;
    // Line breaks of the text itself stay; each paragraph wraps on its own.
    for (const QString& paragraph : text.split(u'\n')) {
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, noticeFont());
        layout.setTextOption(noticeTextOption());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's start and length are read, as it decides
            // where the line breaks.
            line.setLineWidth(width);
            // Trimming drops the space left at a break, and also any indentation the paragraph
            // began with.
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    return lines;
}

void showNotice(QWidget* anchor, const QString& text, VirelColor fill, std::chrono::milliseconds duration) {
    if (NoticeArea* area = NoticeArea::of(anchor)) area->show(text, fill, duration);
}

}  // namespace virel::design
