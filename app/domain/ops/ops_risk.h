#pragma once

namespace virel {

// How careful the user must be with a catalogue command: caution and danger rows are flagged in the list, and
// danger rows ask before they are filled into a terminal.
enum class OpsRisk { none, caution, danger };

}  // namespace virel
