#pragma once

#include "virel_design/src/virel_color.h"
#include "virel_design/src/virel_icon.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace virel::design {

class InkEffect;
struct VirelPalette;

enum class VirelButtonVariant { primary, ghost, danger };

// The kit's rectangular outlined button: an optional icon and the label in upper case. Enabled exactly while it
// has an onPressed callback; disabled it dims only its fill and border. Takes the full row width when expand is
// set (a horizontally expanding size policy) and its content width otherwise.
class VirelButton : public QAbstractButton {
    Q_OBJECT
  public:
    VirelButton(const QString& label, std::function<void()> onPressed,
                VirelButtonVariant variant = VirelButtonVariant::primary, VirelIcon icon = {}, bool expand = false,
                QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return text(); }
    void setOnPressed(std::function<void()> onPressed);
    VirelButtonVariant variant() const { return variant_; }
    void setButtonIcon(VirelIcon icon);
    const VirelIcon& buttonIcon() const { return icon_; }
    void setExpand(bool expand);
    bool expand() const { return expand_; }
    // The icon and label in this colour instead of the variant's (an outlined choice that asks for care).
    void setContentColor(VirelColor color);
    // The icon and label colour on screen in the palette.
    QColor contentColor(const VirelPalette& palette) const;

    // The colours the button paints with in a palette (for tests and callers that draw alike).
    struct Colors {
        QColor fill;
        QColor border;
        QColor foreground;
    };
    static Colors colorsFor(VirelButtonVariant variant, bool enabled, const VirelPalette& palette);
    // The fill on screen right now (mid-way through its 200 ms change after a change of state).
    QColor currentFill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QFont labelFont() const;

    std::function<void()> onPressed_;
    VirelButtonVariant variant_;
    VirelIcon icon_;
    bool expand_ = false;
    std::optional<VirelColor> contentColor_;
    InkEffect* ink_;
    QVariantAnimation* fillAnimation_;
    QColor fillFrom_;
};

}  // namespace virel::design
