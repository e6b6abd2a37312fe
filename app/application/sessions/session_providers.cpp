/*
 * Builds the SessionManager with default options and ties its end to that of its provider.
 */
#include "app/application/sessions/session_providers.h"

namespace virel {

Provider<std::shared_ptr<SessionManager>> sessionManagerProvider{"sessionManagerProvider", [](ProviderRef& ref) {
                                                                     auto manager = std::make_shared<SessionManager>();
                                                                     // The captured pointer keeps the manager alive until
                                                                     // dispose() has run, whoever else let go of it.
                                                                     ref.onDispose([manager] { manager->dispose(); });
                                                                     return manager;
                                                                 }};

}  // namespace virel
