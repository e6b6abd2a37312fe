#pragma once

#include "app/application/sessions/live_session.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace virel {

class ProviderContainer;

// A session's working screen as its pane holds it. The pane owns the widget; setActive tells it whether its
// session is the active one (empty for a screen that does not care, the SFTP screen).
struct SessionScreen {
    QWidget* widget = nullptr;
    std::function<void(bool active)> setActive;
};

// Builds the screen of one ready session; active: the session is the active one right now.
using SessionScreenFactory =
    std::function<SessionScreen(ProviderContainer& container, std::shared_ptr<const LiveSession> session, bool active)>;
// Builds a page the shell places or shows in a dialog.
using ShellPageFactory = std::function<QWidget*(ProviderContainer& container)>;

// The screens the shell shows but does not define, given once when the shell is built. An empty entry leaves
// its spot an empty surface (a session pane, the narrow layout's settings tab, a dialog's body): the shell
// draws no stand-in of its own.
struct ShellScreens {
    SessionScreenFactory ssh;
    SessionScreenFactory sftp;
    // MySQL, PostgreSQL and Redis sessions.
    SessionScreenFactory database;

    // The assets page, built once per shell and moved between the two layouts.
    ShellPageFactory assets;
    // The settings page: the narrow layout's third tab, and the wide layout's settings dialog.
    ShellPageFactory settings;
    // The page the first-run cloud offer opens, where the user pulls the vault with the master password.
    ShellPageFactory cloudSync;

    // The new-asset action, run over the shell (context): the same as the assets page's "新建", the editor behind
    // a dimmed cover that a tap outside dismisses, then what follows its save while the shell is still shown
    // (refresh the assets, open the saved asset). Completes when all of it is done; never fails.
    std::function<QCoro::Task<void>(ProviderContainer& container, QWidget* context)> createAsset;

    // The screen of a session of this kind (ssh, sftp, or one of the database kinds).
    const SessionScreenFactory& forKind(SessionKind kind) const {
        switch (kind) {
            case SessionKind::ssh:
                return ssh;
            case SessionKind::sftp:
                return sftp;
            case SessionKind::mysql:
            case SessionKind::postgres:
            case SessionKind::redis:
                break;
        }
        return database;
    }
};

}  // namespace virel
