#pragma once

namespace virel::design {

// The three appearances of the program, in this order; stored by name in the settings.
enum class VirelAppearance { dark, soft, light };

}  // namespace virel::design
