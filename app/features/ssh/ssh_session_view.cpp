/*
 * Assembles one SSH session's screen and keeps it in step with the handle, the settings, the
 * palette and its size. A new handle goes through bindHandle(), which deletes the old widgets and
 * builds new ones. Other changes end in syncPanel() and then relayout(), in that order, because
 * relayout() places only the widgets that exist. The welcome card runs on one progress value, 0
 * for gone and 1 for in place, which is kept in the view and so survives a rebuild. Callbacks
 * given to the handle, the dismiss delay and the metrics panel hold a guarded pointer to the view.
 */
#include "app/features/ssh/ssh_session_view.h"

#include "app/application/sessions/ssh_terminal_handle.h"
#include "app/core/di/provider_container.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/ssh/host_metrics_panel.h"
#include "app/features/ssh/ops_assistant/ops_assistant_dialog.h"
#include "app/features/ssh/session_chrome.h"
#include "app/features/ssh/ssh_session_layout.h"
#include "app/features/ssh/ssh_session_overlays.h"
#include "app/features/ssh/terminal_backdrop.h"
#include "app/features/ssh/terminal_theme.h"
#include "app/features/ssh/welcome_card.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace virel {

namespace {

// Gives null for a session of another kind, which the callers treat like a missing handle.
std::shared_ptr<SshTerminalHandle> terminalHandleOf(const SessionHandle& handle) {
    if (const auto* ssh = std::get_if<std::shared_ptr<SshTerminalHandle>>(&handle)) return *ssh;
    return nullptr;
}

}  // namespace

SshSessionView::SshSessionView(ProviderContainer& container, std::shared_ptr<const LiveSession> session, bool active,
                               QWidget* parent, Options options)
    : QWidget(parent),
      container_(container),
      options_(std::move(options)),
      session_(std::move(session)),
      active_(active) {
    // The default delay is a one-shot timer owned by the view; the function it returns cancels the
    // call.
    if (!options_.delayedCall) {
        options_.delayedCall = [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            auto* timer = new QTimer(this);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [timer, callback] {
                // Deletion is deferred, so the timer and the callback held by its connection live
                // on while the callback runs.
                timer->deleteLater();
                callback();
            });
            timer->start(delay);
            // Becomes null once the timer is deleted, so cancelling after the call has been made
            // does nothing.
            QPointer<QTimer> guard(timer);
            return std::function<void()>([guard] {
                if (!guard) return;
                guard->stop();
                guard->deleteLater();
            });
        };
    }
    if (!options_.openAssistant) {
        options_.openAssistant = [](QWidget* parent, std::shared_ptr<SshTerminalHandle> h) {
            return showOpsAssistantDialog(parent, std::move(h));
        };
    }

    // 1. The welcome controller: 520 ms in, 280 ms out.
    welcomeCtrl_ = new QVariantAnimation(this);
    // The value has to stay linear: runWelcome() reads the remaining distance from it, and
    // onWelcomeValue() applies a different curve for each direction.
    welcomeCtrl_->setEasingCurve(QEasingCurve::Linear);
    connect(welcomeCtrl_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { onWelcomeValue(value.toDouble()); });
    connect(welcomeCtrl_, &QVariantAnimation::finished, this, [this] { onWelcomeFinished(); });

    // Read before the handle is bound, because building the screen already uses the font size.
    const std::shared_ptr<AppSettingsNotifier> settings = container_.read(settingsProvider);
    fontSize_ = settings->state().terminalFontSize;
    pollSeconds_ = settings->state().hostMetricsPollSec;
    connect(settings.get(), &AppSettingsNotifier::changed, this, [this] { applySettings(); });
    if (design::ThemeController* theme = design::ThemeController::instance()) {
        connect(theme, &design::ThemeController::paletteChanged, this, [this] { applyTheme(); });
    }

    // 2. Bind the handle (the screen is built with it).
    bindHandle(session_ ? session_->handle : SessionHandle{});
    // The view itself never takes the focus by click or tab; the terminal inside it does.
    setFocusPolicy(Qt::NoFocus);
}

// The handle is shared and may outlive the view, so its callback is cleared first. The terminal is
// deleted by hand because Qt deletes child widgets only in the base destructor, after handle_ has
// been released.
SshSessionView::~SshSessionView() {
    if (cancelWelcomeTimer_) cancelWelcomeTimer_();
    if (handle_) handle_->setOnChanged({});
    // The view reads the handle's model while it goes.
    delete terminal_.data();
}

void SshSessionView::setSession(std::shared_ptr<const LiveSession> session) {
    session_ = std::move(session);
    bindHandle(session_ ? session_->handle : SessionHandle{});
}

void SshSessionView::bindHandle(const SessionHandle& handle) {
    const std::shared_ptr<SshTerminalHandle> h = terminalHandleOf(handle);
    // Binding the same handle again changes nothing. Two nulls also compare equal on the very
    // first call, so a null is skipped only once the notice exists.
    if (h == handle_ && (h || invalid_)) return;
    // Detached before the widgets go, so that the old handle can no longer call for a refresh of a
    // screen that is being torn down.
    if (handle_) handle_->setOnChanged({});
    // The panel is rebuilt with the new handle rather than built anew (refresh hands it over); without a
    // handle only the notice is left.
    clearScreen(h != nullptr);
    // Replaced only after clearScreen(), so the old handle is still held while its terminal view
    // is deleted.
    handle_ = h;
    if (handle_) {
        QPointer<SshSessionView> self(this);
        handle_->setOnChanged([self] {
            if (self) self->onHandleChanged();
        });
    }
    buildScreen();
}

bool SshSessionView::isClosed() const { return !handle_ || handle_->isRemoteClosed(); }

// Stays true during the run out, when the card is already dismissed but still fading; a rebuild in
// that time makes the card again.
bool SshSessionView::isWelcomeShown() const {
    return !welcomeDismissed_ || welcomeCtrl_->state() == QAbstractAnimation::Running;
}

std::chrono::seconds SshSessionView::metricsInterval() const { return metricsPollInterval(pollSeconds_); }

// The terminal and the banner are children of the backdrop, and the card is a child of the
// overlay. The terminal is deleted before its parent so that it is not deleted twice, and the
// others go with theirs. Deleting a null pointer is harmless, so a partly built screen is fine.
void SshSessionView::clearScreen(bool keepPanel) {
    if (!keepPanel) delete panel_.data();
    for (QWidget* w : std::initializer_list<QWidget*>{invalid_, overlay_, veil_, chrome_}) delete w;
    delete terminal_.data();
    delete backdrop_.data();
}

void SshSessionView::buildScreen() {
    // Without a handle the notice is the whole screen; the methods that touch the bar or the
    // terminal check for this case.
    if (!handle_) {
        invalid_ = new design::VirelLabel(QStringLiteral("SSH 会话句柄无效，请关闭后重连"), design::interfaceFont(13),
                                          design::VirelColorRole::danger, this);
        invalid_->setAlignment(Qt::AlignHCenter);
        invalid_->setWordWrap(true);
        invalid_->show();
        relayout();
        return;
    }
    chrome_ = new SessionChrome(handle_, this);
    chrome_->setOnFocusTerminal([this] { ensureFocus(); });

    backdrop_ = new TerminalBackdrop(this);
    // As a child of the backdrop, the terminal is placed in the backdrop's coordinates, not the
    // view's.
    terminal_ = new TerminalView(handle_->terminal(), handle_->controller(), backdrop_, options_.terminal, handle_);
    terminal_->setObjectName(QStringLiteral("ssh-terminal"));
    terminal_->setFontSize(fontSize_);

    auto* banner = new ClosedBanner(backdrop_);
    banner_ = banner;
    bannerText_ = banner->label();
    banner_->hide();

    // A handle bound after the card has gone does not bring it back.
    if (isWelcomeShown()) {
        auto* overlay = new WelcomeOverlay(this);
        overlay_ = overlay;
        card_ = new WelcomeCard(
            handle_, [this] { dismissWelcome(); }, overlay_);
        overlay->card = card_;
        fade_ = new QGraphicsOpacityEffect(overlay_);
        // The overlay takes ownership of the effect, which fades the veil and the card together.
        overlay_->setGraphicsEffect(fade_);
    }
    // Children added to a parent that is already visible stay hidden until shown. The overlay may
    // be null here, and the banner is left out because refresh() decides about it.
    for (QWidget* w : std::initializer_list<QWidget*>{chrome_, backdrop_, terminal_, overlay_}) {
        if (w) w->show();
    }
    if (overlay_) overlay_->raise();
    // Puts a new card at the current progress, so a rebuild in the middle of the animation goes on
    // from there.
    onWelcomeValue(welcomeValue_);
    refresh();
}

void SshSessionView::onHandleChanged() {
    // Forgets the open panel, so it does not return by itself with the next handle. The field is
    // set directly because refresh() syncs the panel and the bar anyway.
    if (isClosed()) metricsOpen_ = false;
    refresh();
}

// Brings all widgets in line with the handle's state. It can be called at any time and repeatedly,
// as it sets each value outright.
void SshSessionView::refresh() {
    if (!handle_) return;
    const bool closed = isClosed();
    chrome_->setClosed(closed);
    chrome_->setMetricsOpen(metricsOpen_);
    if (closed) {
        // Empty callbacks are what disables the two buttons.
        chrome_->setOnToggleMetrics({});
        chrome_->setOnOpenAssistant({});
        terminal_->setOnTap({});
        // A click no longer takes the focus either (Qt would give it before the tap handler runs).
        terminal_->setFocusPolicy(Qt::TabFocus);
    } else {
        terminal_->setFocusPolicy(Qt::StrongFocus);
        chrome_->setOnToggleMetrics([this] { toggleMetrics(); });
        chrome_->setOnOpenAssistant([this] { openAssistant(); });
        terminal_->setOnTap([this] { ensureFocus(); });
    }
    banner_->setVisible(closed);
    // The terminal's theme depends on whether the session is closed, so it is set again here and
    // not only when the palette changes.
    applyTheme();
    syncPanel();
    relayout();
}

void SshSessionView::applySettings() {
    const std::shared_ptr<AppSettingsNotifier> settings = container_.read(settingsProvider);
    fontSize_ = settings->state().terminalFontSize;
    pollSeconds_ = settings->state().hostMetricsPollSec;
    if (terminal_ && terminal_->fontSize() != fontSize_) terminal_->setFontSize(fontSize_);
    // Hands a changed polling period to a panel that is already running.
    syncPanel();
    relayout();
}

void SshSessionView::applyTheme() {
    if (!terminal_) return;
    terminal_->setTheme(TerminalTheme::fromPalette(design::VirelPalette::of(this), isClosed()));
    update();
}

// An inactive session loses its panel but keeps metricsOpen_, so the panel is built again when the
// session becomes active.
void SshSessionView::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    syncPanel();
    relayout();
    // A session made active (its tab, its asset's open) takes the keys at once, once its pane is shown: the
    // focus was left on the tab or on the screen that was hidden, where typed keys went nowhere.
    if (active_) focusWhenShown();
}

void SshSessionView::setMetricsOpen(bool open) {
    if (metricsOpen_ == open) return;
    metricsOpen_ = open;
    // There is no bar while the view has no valid handle.
    if (chrome_) chrome_->setMetricsOpen(open);
    syncPanel();
    relayout();
}

void SshSessionView::toggleMetrics() { setMetricsOpen(!metricsOpen_); }

// Creates, updates or deletes the panel and its veil to match the computed layout; placing them is
// left to relayout(). Both methods compute the layout from the same full width, so they agree on
// the mode and the panel's size.
void SshSessionView::syncPanel() {
    if (!handle_) return;
    const SshMetricsLayout layout = SshMetricsLayout::of(metricsOpen_, isClosed(), active_, width());
    // A panel that is not shown is not built, so that it stops polling.
    if (panel_ && !layout.show) delete panel_.data();
    if (layout.show) {
        const std::chrono::seconds interval = metricsInterval();
        // 600 wide gives 552, cut to 360, over the terminal; 800 gives 272 beside it; 1000 gives
        // 340, cut to 320.
        const int panelWidth = static_cast<int>(std::lround(layout.panelWidth));
        if (panel_) {
            // The running panel is rebuilt with the screen's values: it keeps its sample, and its timer restarts
            // only for a new interval.
            panel_->setHandle(handle_);
            panel_->setInterval(interval);
            panel_->setPanelWidth(panelWidth);
        } else {
            QPointer<SshSessionView> self(this);
            panel_ = new HostMetricsPanel(
                handle_, interval,
                [self] {
                    if (self) self->setMetricsOpen(false);
                },
                panelWidth, this, options_.metricsSource);
            panel_->show();
        }
    }
    // The veil belongs to the overlay mode only, so resizing across the 640 limit adds or removes
    // it while the panel stays.
    if (layout.show && layout.overlay) {
        if (!veil_) {
            veil_ = new MetricsVeil([this] { setMetricsOpen(false); }, this);
            veil_->show();
        }
    } else if (veil_) {
        delete veil_.data();
    }
}

// Places the existing widgets and sets their stacking. The calls to raise() run from bottom to
// top: veil, panel, then the welcome overlay; the banner is raised within the backdrop, above the
// terminal.
void SshSessionView::relayout() {
    const QRect all = rect();
    if (invalid_) {
        // 48 is the margin of 24 on both sides; the lower bound of 1 keeps the width positive in a
        // very narrow view.
        const int h = invalid_->heightForWidth(std::max(1, all.width() - 48));
        invalid_->setGeometry(24, std::max(0, (all.height() - h) / 2), std::max(1, all.width() - 48), h);
    }
    if (!handle_) return;
    chrome_->setGeometry(0, 0, all.width(), SessionChrome::kHeight);
    const QRect area(0, SessionChrome::kHeight, all.width(), std::max(0, all.height() - SessionChrome::kHeight));
    const SshMetricsLayout layout = SshMetricsLayout::of(metricsOpen_, isClosed(), active_, area.width());
    const int panelWidth = static_cast<int>(std::lround(layout.panelWidth));
    QRect stack = area;
    // Beside the panel the terminal gives up its width: 1000 - 320 leaves 680. In overlay mode it
    // keeps the full width, so opening the panel does not resize it.
    if (layout.show && !layout.overlay) stack.setWidth(std::max(0, area.width() - panelWidth));
    backdrop_->setGeometry(stack);
    terminal_->setGeometry(backdrop_->rect());
    // Asks for isHidden(), not isVisible(), which would also be false while the view itself is not
    // on screen yet.
    if (!banner_->isHidden()) {
        const int h = banner_->sizeHint().height();
        banner_->setGeometry(kBannerMargin, stack.height() - kBannerMargin - h,
                             std::max(0, stack.width() - 2 * kBannerMargin), h);
        banner_->raise();
    }
    if (veil_) {
        veil_->setGeometry(area);
        veil_->raise();
    }
    if (panel_) {
        // QRect::right() is the last pixel inside, hence the + 1: at a width of 1000 the panel
        // starts at 999 + 1 - 320 = 680, where the terminal ends.
        panel_->setGeometry(area.right() + 1 - panelWidth, area.top(), panelWidth, area.height());
        panel_->raise();
    }
    if (overlay_) {
        overlay_->setGeometry(all);
        overlay_->raise();
        // Fits and centres the card again for the new size without moving the animation on.
        onWelcomeValue(welcomeValue_);
    }
}

void SshSessionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width decides between overlay and side panel, so the widgets are synced before they are
    // placed.
    syncPanel();
    relayout();
}

// The card's run, its dismiss delay and the first focus happen on the first show only; later shows
// just restore the theme and, for an active session, the focus.
void SshSessionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyTheme();
    if (started_) {
        // Shown again while active (the narrow layout's sessions tab): the keys come back to the terminal.
        if (active_) focusWhenShown();
        return;
    }
    started_ = true;
    // 3. and 4. Run the card in, and dismiss it on its own after 2200 ms.
    runWelcome(true);
    QPointer<SshSessionView> self(this);
    cancelWelcomeTimer_ = options_.delayedCall(kWelcomeDismiss, [self] {
        if (self) self->dismissWelcome();
    });
    // 5. The terminal takes the focus once the first frame is on screen.
    QTimer::singleShot(0, this, [this] { ensureFocus(); });
}

void SshSessionView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), design::VirelPalette::of(this).background());
}

// Escape is accepted even when the card is already gone, so it does not travel on to the parent.
void SshSessionView::keyPressEvent(QKeyEvent* event) {
    // Reached only when the focused control left the key unhandled: while the terminal has focus, Escape goes
    // to the shell and the card stays.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        dismissWelcome();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SshSessionView::focusWhenShown() {
    // Waits for the event loop, since the pane may be shown only after the current call. The state
    // is checked again then, because the session may have been left in the meantime.
    QTimer::singleShot(0, this, [this] {
        if (active_ && isVisible()) ensureFocus();
    });
}

void SshSessionView::ensureFocus() {
    // A closed session gets no focus, as there is no shell left to type to.
    if (!handle_ || isClosed() || !terminal_) return;
    if (!terminal_->hasFocus()) terminal_->setFocus(Qt::OtherFocusReason);
}

void SshSessionView::dismissWelcome() {
    // The delay, Escape and the card itself all lead here; only the first one starts the run out.
    if (welcomeDismissed_) return;
    welcomeDismissed_ = true;
    if (cancelWelcomeTimer_) {
        // The member is emptied before the call, so the destructor cannot cancel a second time.
        const std::function<void()> cancel = std::exchange(cancelWelcomeTimer_, {});
        cancel();
    }
    runWelcome(false);
}

void SshSessionView::runWelcome(bool forward) {
    // An interrupted run does not emit finished(), so stopping the run in does not count as its
    // end.
    welcomeCtrl_->stop();
    welcomeReversing_ = !forward;
    const double from = welcomeValue_;
    const double to = forward ? 1.0 : 0.0;
    // As a controller does: the remaining distance at the direction's speed.
    const double share = forward ? 1.0 - from : from;
    // Dismissed at 0.5, the card has half the way left and takes 280 * 0.5 = 140 ms.
    const int duration =
        static_cast<int>(std::lround((forward ? kWelcomeIn : kWelcomeOut).count() * std::clamp(share, 0.0, 1.0)));
    // Already at the target, so no animation runs and no signal comes; the final value and the end
    // of the run are applied by hand.
    if (duration <= 0) {
        onWelcomeValue(to);
        onWelcomeFinished();
        return;
    }
    welcomeCtrl_->setStartValue(from);
    welcomeCtrl_->setEndValue(to);
    welcomeCtrl_->setDuration(duration);
    welcomeCtrl_->start();
}

void SshSessionView::onWelcomeValue(double value) {
    // Stored before the check, so the progress is kept even while there is no card to move.
    welcomeValue_ = value;
    if (!overlay_ || !card_) return;
    // Ease-out cubic on the way in, ease-in cubic on the way out.
    const double fade = welcomeReversing_ ? QEasingCurve(QEasingCurve::InCubic).valueForProgress(value)
                                          : QEasingCurve(QEasingCurve::OutCubic).valueForProgress(value);
    if (fade_) fade_->setOpacity(fade);
    // Asked for on each step, so the card fits the overlay's current size.
    const QSize size = card_->sizeWithin(overlay_->size());
    // At fade 0 the card sits lower by kWelcomeSlide of its height, at fade 1 it is centred.
    // Halfway in, the curve gives 0.875, so an eighth of the slide is left.
    const double slide = kWelcomeSlide * (1.0 - fade) * size.height();
    card_->setGeometry((overlay_->width() - size.width()) / 2,
                       static_cast<int>(std::lround((overlay_->height() - size.height()) / 2.0 + slide)), size.width(),
                       size.height());
    overlay_->update();
}

void SshSessionView::onWelcomeFinished() {
    // The end of the run in needs no action; the card stays up until it is dismissed.
    if (!welcomeReversing_) return;
    // The card is gone once the controller is back at rest at its start; input passes again.
    if (overlay_) overlay_->deleteLater();
    // The deferred deletion leaves the overlay alive for now; clearing the pointers keeps
    // relayout() from placing and raising it again.
    overlay_.clear();
    card_.clear();
    relayout();
    // The terminal may have lost the focus to the card, so it is given back at once.
    ensureFocus();
}

// Waits for the assistant to finish and then returns the focus to the terminal. The handle is
// copied first, so the assistant shares it even if the view is bound to another one meanwhile.
QCoro::Task<void> SshSessionView::openAssistant() {
    QPointer<SshSessionView> self(this);
    std::shared_ptr<SshTerminalHandle> handle = handle_;
    QCoro::Task<void> showing = options_.openAssistant(this, std::move(handle));
    co_await std::move(showing);
    // The view may have been deleted during the wait, so from here on it is reached only through
    // the guarded pointer.
    if (!self) co_return;
    self->ensureFocus();
}

}  // namespace virel
