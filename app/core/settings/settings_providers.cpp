/*
 * Creates the settings notifier that users of the provider share, and a future that waits for that
 * same notifier's ensureLoaded().
 */
#include "app/core/settings/settings_providers.h"

#include "app/core/async/task_future.h"

#include <qcoro/qcorofuture.h>

namespace virel {

Provider<std::shared_ptr<AppSettingsNotifier>> settingsProvider{
    "settingsProvider", [](ProviderRef& ref) {
        auto notifier = std::make_shared<AppSettingsNotifier>();
        ref.notifyOn(notifier.get(), &AppSettingsNotifier::changed);
        return notifier;
    }};

namespace {
// Taken by value: the coroutine's own shared_ptr keeps the notifier alive until the load is over.
QCoro::Task<void> bootstrap(std::shared_ptr<AppSettingsNotifier> settings) { co_await settings->ensureLoaded(); }
}  // namespace

Provider<QFuture<void>> appBootstrapProvider{
    "appBootstrapProvider", [](ProviderRef& ref) { return toFuture(bootstrap(ref.read(settingsProvider))); }};

}  // namespace virel
