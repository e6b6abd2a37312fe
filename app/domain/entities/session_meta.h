#pragma once

#include <QString>

#include <array>
#include <optional>

namespace virel {

// The kind of a live session. Its name is what the session history and the orchestrator's keys hold.
enum class SessionKind { ssh, sftp, mysql, postgres, redis };

struct SessionKindX {
    static constexpr std::array<SessionKind, 5> values{SessionKind::ssh, SessionKind::sftp, SessionKind::mysql,
                                                       SessionKind::postgres, SessionKind::redis};
    // The stored form: "ssh".
    static QString name(SessionKind kind);
    // "SessionKind.ssh"
    static QString text(SessionKind kind);
    // The value whose name equals the text exactly, or nullopt.
    static std::optional<SessionKind> tryParse(const QString& name);
};

}  // namespace virel
