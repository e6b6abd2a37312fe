/*
 * Maps each session status to a fixed lowercase name.
 */
#include "app/application/sessions/live_session.h"

namespace virel {

QString liveSessionStatusName(LiveSessionStatus status) {
    switch (status) {
        case LiveSessionStatus::connecting:
            return QStringLiteral("connecting");
        case LiveSessionStatus::ready:
            return QStringLiteral("ready");
        case LiveSessionStatus::error:
            return QStringLiteral("error");
        case LiveSessionStatus::closed:
            return QStringLiteral("closed");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about an unhandled status.
    return {};
}

}  // namespace virel
