#pragma once

#include "virel_design/src/virel_color.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace virel::design {

// A host key's fingerprint, to be compared character by character: in the monospaced font with monospaced
// fallbacks (I, l and 1 apart), never elided. On one line while it fits; a breakable one given less room splits
// into lines of equal length of its own choosing (never one character left alone on a line), an unbreakable one
// (a bar's short form) asks for its whole width.
class FingerprintLabel : public QWidget {
    Q_OBJECT
  public:
    FingerprintLabel(const QString& fingerprint, int pixelSize, VirelColor color, bool breakable,
                     QWidget* parent = nullptr);

    // The monospaced font with monospaced families after it: where the first family is missing, the next
    // installed one is taken instead of whatever the system substitutes.
    static QFont fingerprintFont(int pixelSize);

    const QString& text() const { return text_; }
    const QFont& textFont() const { return font_; }
    void setAlignment(Qt::Alignment alignment);
    // The lines shown at this width.
    QStringList linesFor(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return breakable_; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // A breakable label asks for the height of its lines at the width it was given: a layout that sized its
    // window by the one-line hint would otherwise cut the second line.
    void resizeEvent(QResizeEvent* event) override;

  private:
    int fullWidth() const;

    QString text_;
    QFont font_;
    VirelColor color_;
    bool breakable_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

}  // namespace virel::design
