#pragma once

#include "app/features/shell/shell_screens.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace virel {

namespace design {
class EmptyGuide;
}

class ProviderContainer;
class SessionManager;
class SessionPane;

// The session area below the tabs, following the manager's change notifications. With no session, the guide
// "工作区" whose button is the new-asset action; otherwise one pane per session, kept by session id while
// sessions come and go, of which only the active session's is shown (the first one when no session is active).
class SessionBody : public QWidget {
    Q_OBJECT
  public:
    SessionBody(ProviderContainer& container, const ShellScreens& screens, std::shared_ptr<SessionManager> manager,
                std::function<void()> onCreateAsset, QWidget* parent = nullptr);

    design::EmptyGuide* emptyGuide() const { return guide_; }
    SessionPane* paneFor(const QString& sessionId) const { return panes_.value(sessionId); }
    // The panes in the manager's order.
    QList<SessionPane*> panes() const;
    // The pane on show, or nullptr with no session.
    SessionPane* visiblePane() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();

    ProviderContainer& container_;
    const ShellScreens& screens_;
    std::shared_ptr<SessionManager> manager_;
    design::EmptyGuide* guide_;
    QHash<QString, SessionPane*> panes_;
    QList<QString> order_;
    QString visibleId_;
};

}  // namespace virel
