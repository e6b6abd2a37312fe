#pragma once

#include "app/application/sessions/session_handle.h"
#include "app/domain/entities/asset.h"
#include "app/domain/entities/session_meta.h"

#include <QString>

#include <optional>

namespace virel {

enum class LiveSessionStatus { connecting, ready, error, closed };

// One open session: a tab of the shell. Only the session manager changes it; everyone else reads it through
// a shared pointer to const, so a screen that keeps one sees its later state (closed, handle gone) too.
struct LiveSession {
    // A UUID version 4.
    QString id;
    Asset asset;
    SessionKind kind = SessionKind::ssh;
    LiveSessionStatus status = LiveSessionStatus::connecting;
    // The failure text shown for a failed session.
    std::optional<QString> error;
    // Empty until the session is ready, and again once it is closed.
    SessionHandle handle;
};

}  // namespace virel
