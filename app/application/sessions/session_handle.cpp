#include "app/application/sessions/session_handle.h"

#include <type_traits>

namespace virel {

void disposeSessionHandle(const SessionHandle& handle) {
    std::visit(
        [](const auto& h) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(h)>, std::monostate>) {
                if (h) h->dispose();
            }
        },
        handle);
}

}  // namespace virel
