#pragma once

#include <qcoro/qcorotask.h>

namespace virel {

// Takes the value of the setting screenshotProtect. Start-up calls it with true, the shell with the stored
// value and the settings screen after each change. It has no effect on this platform: nothing keeps the
// window out of screen captures, so the setting is recorded but not enforced.
QCoro::Task<void> applyScreenshotProtection(bool enabled);

}  // namespace virel
