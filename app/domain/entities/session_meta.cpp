#include "app/domain/entities/session_meta.h"

#include "app/core/text/enum_names.h"

namespace virel {
namespace {
const char* const kKindNames[] = {"ssh", "sftp", "mysql", "postgres", "redis"};
}

QString SessionKindX::name(SessionKind kind) { return enumName(kKindNames, kind); }

QString SessionKindX::text(SessionKind kind) { return QStringLiteral("SessionKind.") + name(kind); }

std::optional<SessionKind> SessionKindX::tryParse(const QString& name) {
    return enumFromName<SessionKind>(kKindNames, name);
}

}  // namespace virel
