#include "app/core/di/providers.h"

namespace virel {

Provider<bool> vaultUnlockedProvider{"vaultUnlockedProvider", [](ProviderRef&) { return false; }};

}  // namespace virel
