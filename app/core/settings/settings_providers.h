#pragma once

#include "app/core/di/provider_container.h"
#include "app/core/settings/app_settings_notifier.h"

#include <QFuture>

#include <memory>

namespace virel {

// The user's settings, loading from the settings file as soon as it is first used. Every change of the
// settings counts as a new value, so watchers are rebuilt; code that follows one field only (the root
// widget and the appearance) connects to the notifier's signal for it instead of watching.
extern Provider<std::shared_ptr<AppSettingsNotifier>> settingsProvider;

// Completes when the settings have been loaded. It reads the settings once: later changes do not rebuild it.
extern Provider<QFuture<void>> appBootstrapProvider;

}  // namespace virel
