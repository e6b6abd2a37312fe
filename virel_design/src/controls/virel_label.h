#pragma once

#include "virel_design/src/virel_color.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace virel::design {

// Text painted in a palette colour read at every paint, so that it cross-fades with the theme (a QLabel takes
// its colour from the style sheet, which switches only once). Wraps or elides; optional line height.
class VirelLabel : public QWidget {
    Q_OBJECT
  public:
    VirelLabel(const QString& text, const QFont& font, VirelColor color, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(VirelColor color);
    const VirelColor& color() const { return color_; }
    void setTextFont(const QFont& font);
    const QFont& textFont() const { return font_; }
    // Qt::AlignLeft (default), AlignHCenter or AlignRight; text is always vertically centred in its lines.
    void setAlignment(Qt::Alignment alignment);
    void setWordWrap(bool wrap);
    // Line height as a multiple of the font's pixel size (0: the font's own line spacing).
    void setLineHeight(double multiple);
    // A wrapping label shows at most this many lines (0: all), the last one cut with an ellipsis when the text
    // goes on.
    void setMaxLines(int lines);
    // The lines as painted at the given width (for tests and callers that measure alike).
    QStringList shownLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Line {
        int start;
        int length;
    };
    QList<Line> layoutLines(qreal width) const;
    qreal lineStep() const;

    QString text_;
    QFont font_;
    VirelColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool wrap_ = false;
    double lineHeight_ = 0.0;
    int maxLines_ = 0;
};

}  // namespace virel::design
