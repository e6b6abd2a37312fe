#pragma once

#include "virel_design/src/virel_color.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>

class QTimer;

namespace virel::design {

// The window's notice (snack bar): one line of text on a coloured bar at the bottom of the window, over its
// content, for a few seconds. A new notice replaces the one shown. Every screen of the window shares it, so a
// notice outlives the control that raised it (a card scrolled away, a rebuilt list).
class NoticeArea : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    // The notice area of the anchor's window, made on first use.
    static NoticeArea* of(QWidget* anchor);

    void show(const QString& text, VirelColor fill = VirelColorRole::surface,
              std::chrono::milliseconds duration = kDefaultDuration);

    // The text shown, or "" when no notice is shown.
    QString text() const { return isVisible() ? text_ : QString(); }
    QColor fillColor() const;
    // The lines the text is shown in at the notice's width.
    const QStringList& lines() const { return lines_; }
    // The rounded bar it paints, in its own coordinates.
    QRegion outline() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit NoticeArea(QWidget* window);
    void place();

    QString text_;
    QStringList lines_;
    VirelColor fill_ = VirelColorRole::surface;
    QTimer* timer_;
};

// The lines of a notice's text at that width: broken between words, inside one only when it alone is wider.
QStringList wrapNoticeText(const QString& text, int width);

// A notice in the anchor's window (nothing when the anchor is gone).
void showNotice(QWidget* anchor, const QString& text, VirelColor fill = VirelColorRole::surface,
                std::chrono::milliseconds duration = NoticeArea::kDefaultDuration);

}  // namespace virel::design
