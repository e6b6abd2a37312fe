#include "app/domain/entities/session_meta.h"

#include "app/core/text/enum_names.h"

namespace virel {
namespace {
const char* const kSessionKindNames[] = {"ssh", "sftp", "mysql", "postgres", "redis"};
}

QString SessionKindX::name(SessionKind kind) { return enumName(kSessionKindNames, kind); }

QString SessionKindX::text(SessionKind kind) { return QStringLiteral("SessionKind.") + name(kind); }

std::optional<SessionKind> SessionKindX::tryParse(const QString& name) {
    return enumFromName<SessionKind>(kSessionKindNames, name);
}

}  // namespace virel
