// The program's command line as UTF-8 arguments for the engine.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace virel::runner {

// The arguments of `commandLine` after the program's own name, split by the platform's rules, each in
// UTF-8. A line that cannot be split gives no arguments; an argument that is not valid UTF-16 gives an
// empty string in its place.
std::vector<std::string> utf8Arguments(const wchar_t* commandLine);

// One argument in UTF-8: at most its first 32767 UTF-16 units; empty when it is missing or not valid UTF-16.
std::string utf8FromUtf16(const wchar_t* text);

}  // namespace virel::runner
