#include "app/domain/entities/session_meta.h"

namespace virel {
namespace {
const char* const kKindNames[] = {"ssh", "sftp", "mysql", "postgres", "redis"};
}

QString SessionKindX::name(SessionKind kind) { return QLatin1String(kKindNames[static_cast<int>(kind)]); }

QString SessionKindX::text(SessionKind kind) { return QStringLiteral("SessionKind.") + name(kind); }

std::optional<SessionKind> SessionKindX::tryParse(const QString& name) {
    for (SessionKind k : values) {
        if (name == QLatin1String(kKindNames[static_cast<int>(k)])) return k;
    }
    return std::nullopt;
}

}  // namespace virel
