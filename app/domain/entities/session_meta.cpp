/*
 * Translates session kinds to and from their stored names; unknown text gives nullopt, with no
 * default kind.
 */
#include "app/domain/entities/session_meta.h"

#include "app/core/text/enum_names.h"

namespace virel {
namespace {
// Same order as the SessionKind values.
const char* const kSessionKindNames[] = {"ssh", "sftp", "mysql", "postgres", "redis"};
}

QString sessionKindName(SessionKind kind) { return enumName(kSessionKindNames, kind); }

QString sessionKindText(SessionKind kind) { return QStringLiteral("SessionKind.") + sessionKindName(kind); }

std::optional<SessionKind> tryParseSessionKind(const QString& name) {
    return enumFromName<SessionKind>(kSessionKindNames, name);
}

}  // namespace virel
