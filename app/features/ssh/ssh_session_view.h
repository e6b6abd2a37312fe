#pragma once

#include "app/application/sessions/live_session.h"
#include "app/application/sessions/session_handle.h"
#include "app/features/ssh/host_metrics_panel.h"
#include "app/features/ssh/session_chrome.h"
#include "app/features/ssh/ssh_session_overlays.h"
#include "app/features/ssh/terminal_backdrop.h"
#include "app/features/ssh/terminal_view.h"
#include "app/features/ssh/welcome_card.h"
#include "virel_design/src/controls/virel_label.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace virel {

class ProviderContainer;
class SshTerminalHandle;
namespace design {
class VirelLabel;
}

// The working screen of a ready SSH session: the chrome bar over the terminal, which sits on a faint grid, and
// for a few seconds a welcome card over both. The chrome opens the host-metrics panel (over the terminal below
// 640 wide, beside it from 640) and the operations assistant. It follows the settings' terminal font size and
// metrics poll period, and the handle's change callback to show when the remote side has gone. It never
// closes or disposes the handle: the session manager owns it.
class SshSessionView : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kWelcomeIn{520};
    static constexpr std::chrono::milliseconds kWelcomeOut{280};
    static constexpr std::chrono::milliseconds kWelcomeDismiss{2200};
    static constexpr double kWelcomeSlide = 0.08;  // of the card's own height
    static constexpr double kWelcomeVeil = WelcomeOverlay::kVeil;
    static constexpr double kMetricsVeil = MetricsVeil::kVeil;
    static constexpr int kBannerMargin = 12;

    // Runs the callback once after the delay, unless the returned function is called first. The default is a
    // single-shot timer owned by the screen; tests pass one they advance themselves.
    using DelayedCall =
        std::function<std::function<void()>(std::chrono::milliseconds delay, std::function<void()> callback)>;
    // Opens the operations assistant over the screen and completes when it has closed.
    using AssistantOpener = std::function<QCoro::Task<void>(QWidget* parent, std::shared_ptr<SshTerminalHandle>)>;

    struct Options {
        DelayedCall delayedCall;
        // Where the host-metrics panel takes its samples from; empty: the collector over the handle's connection.
        HostMetricsPanel::SourceFactory metricsSource;
        AssistantOpener openAssistant;
        TerminalView::Options terminal;
    };

    // active: the session is the session manager's active one.
    SshSessionView(ProviderContainer& container, std::shared_ptr<const LiveSession> session, bool active,
                   QWidget* parent = nullptr, Options options = {});
    ~SshSessionView() override;

    // A rebuild with a session whose handle is another object binds that one; the same handle changes nothing.
    // An open metrics panel stays and is handed the new handle (it drops its sample and probes the new host).
    void setSession(std::shared_ptr<const LiveSession> session);
    const std::shared_ptr<const LiveSession>& session() const { return session_; }
    void setActive(bool active);
    bool isActive() const { return active_; }

    const std::shared_ptr<SshTerminalHandle>& handle() const { return handle_; }
    bool isClosed() const;
    bool isWelcomeDismissed() const { return welcomeDismissed_; }
    bool isWelcomeShown() const;
    // The welcome controller's value: 0 at rest before the card, 1 with the card fully in.
    double welcomeValue() const { return welcomeValue_; }
    QVariantAnimation* welcomeAnimation() const { return welcomeCtrl_; }
    bool isMetricsOpen() const { return metricsOpen_; }
    void setMetricsOpen(bool open);
    std::chrono::seconds metricsInterval() const;

    // Null while there is no handle.
    SessionChrome* chrome() const { return chrome_; }
    TerminalView* terminalView() const { return terminal_; }
    TerminalBackdrop* backdrop() const { return backdrop_; }
    WelcomeCard* welcomeCard() const { return card_; }
    QWidget* welcomeOverlay() const { return overlay_; }
    // The "已断开" banner (shown only once closed), the dark layer of the overlay layout, the panel while shown.
    QWidget* closedBanner() const { return banner_; }
    design::VirelLabel* closedBannerText() const { return bannerText_; }
    QWidget* metricsVeil() const { return veil_; }
    HostMetricsPanel* metricsPanel() const { return panel_; }
    // "SSH 会话句柄无效，请关闭后重连", the whole screen without a handle.
    design::VirelLabel* invalidNotice() const { return invalid_; }

    // The private operations of the screen, public for the chrome, the card and tests.
    void ensureFocus();
    void dismissWelcome();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void bindHandle(const SessionHandle& handle);
    void onHandleChanged();
    void buildScreen();
    void clearScreen(bool keepPanel);
    void refresh();
    void relayout();
    void applySettings();
    void applyTheme();
    void runWelcome(bool forward);
    void onWelcomeValue(double value);
    void onWelcomeFinished();
    void toggleMetrics();
    QCoro::Task<void> openAssistant();
    void syncPanel();
    // ensureFocus once the events in flight (the pane being shown) have run, if still active and shown.
    void focusWhenShown();

    ProviderContainer& container_;
    Options options_;
    std::shared_ptr<const LiveSession> session_;
    bool active_;
    std::shared_ptr<SshTerminalHandle> handle_;
    bool started_ = false;
    bool welcomeDismissed_ = false;
    bool metricsOpen_ = false;
    std::function<void()> cancelWelcomeTimer_;
    double welcomeValue_ = 0;
    bool welcomeReversing_ = false;
    double fontSize_ = 13.0;
    int pollSeconds_ = 5;

    QVariantAnimation* welcomeCtrl_;
    QPointer<SessionChrome> chrome_;
    QPointer<TerminalBackdrop> backdrop_;
    QPointer<TerminalView> terminal_;
    QPointer<QWidget> banner_;
    QPointer<design::VirelLabel> bannerText_;
    QPointer<QWidget> veil_;
    QPointer<HostMetricsPanel> panel_;
    QPointer<QWidget> overlay_;
    QPointer<WelcomeCard> card_;
    QPointer<QGraphicsOpacityEffect> fade_;
    QPointer<design::VirelLabel> invalid_;
};

}  // namespace virel
