#pragma once

#include "virel_design/src/virel_appearance.h"
#include "virel_design/src/virel_palette.h"
#include "virel_design/src/virel_theme.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>

class QVariantAnimation;
class QWidget;

namespace virel::design {

// Holds the application's theme and carries out a change of appearance. Constructing one installs it on the
// application (QPalette, style sheet, base font, the Fusion style); VirelPalette::of then answers its palette.
// The root widget owns one and calls setAppearance when the appearance setting changes.
//
// An animated change runs 200 ms with a linear curve. On every frame the palette is the interpolation of the
// old and the new one, and every window is repainted, so the kit's controls (which read VirelPalette::of when
// they paint) cross-fade. The standard Qt widgets take their colours from the QPalette and the style sheet,
// which Qt only re-reads by re-polishing every widget; they switch once, half-way, together with the appearance
// that the interpolated palette reports.
class ThemeController : public QObject {
    Q_OBJECT
  public:
    static constexpr int kAnimationMs = 200;

    explicit ThemeController(VirelAppearance appearance = VirelAppearance::dark, QObject* parent = nullptr);
    ~ThemeController() override;

    // The installed controller (the most recently constructed one still alive), or nullptr.
    static ThemeController* instance();
    // The theme that governs a widget: for now the installed one, for any widget.
    static ThemeController* of(const QWidget* context);

    // Switches to the appearance's theme, animated or at once. Asking for the appearance already shown (or
    // being animated to) does nothing; a change during an animation starts from the colours on screen.
    void setAppearance(VirelAppearance appearance, bool animated);

    // Paints the widget's page background in the current (interpolated) colour, so that the largest area of
    // the window follows the cross-fade. Meant for the root widget; optional.
    void attach(QWidget* root);

    // The appearance asked for last.
    VirelAppearance appearance() const { return target_.palette.appearance; }
    // The theme of that appearance.
    const VirelTheme& theme() const { return target_; }
    // The palette on screen: the interpolated one while animating.
    const VirelPalette& palette() const { return current_; }
    // The appearance whose QPalette and style sheet are applied to the standard widgets.
    VirelAppearance appliedAppearance() const { return applied_; }
    bool isAnimating() const;

    // Moves a running animation to progress t (0..1) at once; for screenshots and tests of the cross-fade.
    void jumpTo(double t);

  signals:
    // Every frame of an animation and on every change of appearance.
    void paletteChanged(const virel::design::VirelPalette& palette);
    // When the appearance of the applied theme switches (at once, or half-way through an animation).
    void appearanceApplied(virel::design::VirelAppearance appearance);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void step(double t);
    void applyToApplication(const VirelTheme& theme);
    void repaintWindows();

    VirelTheme target_;
    VirelPalette from_;
    VirelPalette current_;
    VirelAppearance applied_;
    QVariantAnimation* animation_ = nullptr;
    // The living controller constructed before this one: installed again when this one goes.
    QPointer<ThemeController> previous_;
    QPalette originalPalette_;
    QFont originalFont_;
    QString originalStyleSheet_;
};

}  // namespace virel::design
