#pragma once

namespace virel {

// The database screen's tabs, in their order on the chrome bar.
enum class WorkTab { data, structure, props, sql };

}  // namespace virel
