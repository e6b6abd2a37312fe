#pragma once

#include <QString>

#include <array>
#include <optional>

namespace virel {

// The kind of a live session. Its name is what the session history and the orchestrator's keys hold.
enum class SessionKind { ssh, sftp, mysql, postgres, redis };

inline constexpr std::array<SessionKind, 5> kSessionKinds{SessionKind::ssh, SessionKind::sftp, SessionKind::mysql,
                                                          SessionKind::postgres, SessionKind::redis};
// The stored form: "ssh".
QString sessionKindName(SessionKind kind);
// "SessionKind.ssh"
QString sessionKindText(SessionKind kind);
// The value whose name equals the text exactly, or nullopt.
std::optional<SessionKind> tryParseSessionKind(const QString& name);

}  // namespace virel
