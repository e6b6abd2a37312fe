#pragma once

namespace virel {

// The appearance the user chose, in this order; stored by name in the settings. The design kit has an enum of
// its own: the root widget maps one to the other where it themes, so the settings need no widget library.
enum class Appearance { dark, soft, light };

}  // namespace virel
