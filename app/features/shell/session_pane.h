#pragma once

#include "app/application/sessions/live_session.h"
#include "app/features/shell/shell_screens.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace virel {

namespace design {
class FingerprintLabel;
class VirelButton;
class VirelLabel;
}  // namespace design

class ProviderContainer;
class SessionManager;

// One session's pane, kept by the session body for as long as its session is open:
// - failed: an error icon, the error text (or "连接失败") and a ghost "关闭" that closes the session;
// - ready with a handle: the session's screen while the manager keeps it alive (active or recently active),
//   else an empty box: the screen is destroyed and built anew when the session is kept alive again;
// - anything else (connecting, ready without a handle): a progress indicator.
// The screen is built only on entering the screen view or when the session's handle is replaced; a change of
// the active session only reaches it through setActive.
class SessionPane : public QWidget {
    Q_OBJECT
  public:
    enum class View { progress, failed, dormant, screen };

    SessionPane(ProviderContainer& container, const ShellScreens& screens, std::shared_ptr<SessionManager> manager,
                QString sessionId, QWidget* parent = nullptr);
    ~SessionPane() override;

    const QString& sessionId() const { return sessionId_; }

    // Follows the session's current state; active: it is the manager's active session.
    void refresh(const LiveSession& session, bool active);

    View view() const { return view_; }
    // The session's screen while shown, or nullptr.
    QWidget* screen() const { return screen_.widget; }
    // The failure's text; a host-key fingerprint in it is left to fingerprintLabel().
    design::VirelLabel* errorLabel() const { return errorLabel_; }
    // The fingerprint a failure text names (a changed host key), drawn to be compared; nullptr when it names none.
    design::FingerprintLabel* fingerprintLabel() const { return fingerprintLabel_; }
    design::VirelButton* closeButton() const { return closeButton_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Replaces what the pane shows (nullptr: nothing); the old content is deleted later, since it may be the
    // widget whose event led here.
    void setContent(QWidget* content);
    void buildScreen(const LiveSession& session, bool active);
    QWidget* buildFailed();
    void showFailure(const QString& text);
    QWidget* buildProgress();

    ProviderContainer& container_;
    const ShellScreens& screens_;
    std::shared_ptr<SessionManager> manager_;
    QString sessionId_;
    View view_ = View::dormant;
    QPointer<QWidget> content_;
    SessionScreen screen_;
    SessionHandle screenHandle_;
    bool screenActive_ = false;
    design::VirelLabel* errorLabel_ = nullptr;
    design::FingerprintLabel* fingerprintLabel_ = nullptr;
    design::VirelButton* closeButton_ = nullptr;
};

}  // namespace virel
