/*
 * Drives the theme of the whole application from one installed controller. A change of appearance
 * sets a target theme, and each animation value passes through step, which interpolates the
 * palette, applies the matching full theme when the reported appearance switches, then signals and
 * repaints. Controllers form a chain through previous_, with the newest installed; destroying that
 * one reinstates the one before it or, failing that, the application's original look.
 */
#include "virel_design/src/theme_controller.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace virel::design {
namespace {

// A QPointer clears itself when its object dies, so the accessors answer null rather than a
// dangling controller.
QPointer<ThemeController>& installed() {
    static QPointer<ThemeController> controller;
    return controller;
}

}  // namespace

ThemeController::ThemeController(VirelAppearance appearance, QObject* parent)
    : QObject(parent),
      target_(VirelTheme::of(appearance)),
      from_(target_.palette),
      current_(target_.palette),
      applied_(target_.palette.appearance) {
    previous_ = installed();
    installed() = this;
    // Saved before applyToApplication overwrites them below; the destructor puts them back when no
    // earlier controller remains.
    originalPalette_ = QApplication::palette();
    originalFont_ = QApplication::font();
    originalStyleSheet_ = qApp->styleSheet();
    // The native styles of some platforms ignore much of the palette; Fusion draws with it everywhere.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    }

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kAnimationMs);
    animation_->setEasingCurve(QEasingCurve::Linear);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { step(v.toDouble()); });

    applyToApplication(target_);
}

ThemeController::~ThemeController() {
    if (installed() != this) {
        // An older one than the installed controller leaves the chain: the one after it falls back past it.
        for (ThemeController* newer = installed(); newer; newer = newer->previous_) {
            if (newer->previous_ == this) {
                newer->previous_ = previous_;
                break;
            }
        }
        return;
    }
    installed() = previous_;
    if (ThemeController* prev = installed()) {
        prev->applyToApplication(prev->target_);
    } else if (qApp) {
        qApp->setStyleSheet(originalStyleSheet_);
        QApplication::setPalette(originalPalette_);
        QApplication::setFont(originalFont_);
    }
}

ThemeController* ThemeController::instance() { return installed(); }

ThemeController* ThemeController::of(const QWidget*) { return installed(); }

bool ThemeController::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

void ThemeController::setAppearance(VirelAppearance appearance, bool animated) {
    // Compared with the target, not with the colours on screen, so repeating a request during its
    // animation does not restart it.
    if (appearance == target_.palette.appearance) return;
    target_ = VirelTheme::of(appearance);
    // Stopped before from_ changes, so that no further frame of the old run mixes the new end
    // points.
    animation_->stop();
    if (!animated) {
        from_ = target_.palette;
        step(1.0);
        return;
    }
    // Starting from the colours on screen avoids a jump: a change interrupted at 0.3 continues
    // from that mixture.
    from_ = current_;
    animation_->start();
}

void ThemeController::jumpTo(double t) {
    if (!isAnimating() || std::isnan(t)) return;
    // Setting the time makes the animation emit valueChanged, which runs step; t = 0.25 becomes 50
    // ms.
    animation_->setCurrentTime(static_cast<int>(std::clamp(t, 0.0, 1.0) * kAnimationMs));
}

void ThemeController::step(double t) {
    current_ = from_.lerp(&target_.palette, t);
    // The interpolated palette reports the new appearance from half-way on: the standard widgets switch then.
    if (current_.appearance != applied_) {
        // Going from dark to light, 0.49 still reports dark and 0.5 reports light, which applies
        // the target. A jump back from 0.6 to 0.4 reports dark again, and dark is then applied
        // from its own theme rather than the target.
        applyToApplication(current_.appearance == target_.palette.appearance ? target_
                                                                             : VirelTheme::of(current_.appearance));
    }
    emit paletteChanged(current_);
    repaintWindows();
}

void ThemeController::applyToApplication(const VirelTheme& theme) {
    if (!qApp) return;
    // Taken before applied_ is overwritten. The constructor initialises applied_ to the same
    // appearance, so its first call emits nothing.
    const bool changed = applied_ != theme.palette.appearance;
    applied_ = theme.palette.appearance;
    QApplication::setFont(theme.baseFont());
    QApplication::setPalette(theme.qpalette);
    // Re-polishes every widget: Qt reads style sheets and, for styled widgets, the palette only then.
    qApp->setStyleSheet(theme.styleSheet);
    if (changed) emit appearanceApplied(applied_);
}

void ThemeController::repaintWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) w->update();
    }
}

void ThemeController::attach(QWidget* root) {
    if (!root) return;
    root->installEventFilter(this);
    root->update();
}

bool ThemeController::eventFilter(QObject* watched, QEvent* event) {
    // The cast below relies on attach being the only place that installs this filter, and it takes
    // widgets only. The painter is local and ends before the widget opens its own, since a widget
    // takes one painter at a time.
    if (event->type() == QEvent::Paint) {
        // Runs inside the widget's paint event, before its own painting.
        auto* widget = static_cast<QWidget*>(watched);
        QPainter painter(widget);
        painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), current_.background());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace virel::design
