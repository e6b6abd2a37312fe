/*
 * Finishes at once whatever the value, so an awaiting caller goes straight on.
 */
#include "app/core/settings/screenshot_protection.h"

namespace virel {

QCoro::Task<void> applyScreenshotProtection(bool enabled) {
    Q_UNUSED(enabled);
    co_return;
}

}  // namespace virel
