// The engine's trace: when VIREL_ENGINE_TRACE names a file, every operation appends one line to it. It is how
// a test outside the process sees what the runner asked of the engine.
#pragma once

#include <string>
#include <string_view>

namespace virel::engine {

void trace(std::string_view line);

std::string toUtf8(const wchar_t* text);
std::string toHex(std::string_view bytes);

}  // namespace virel::engine
