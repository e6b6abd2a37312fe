#include "runner/windows/utf8_arguments.h"

#include <shellapi.h>

namespace virel::runner {
namespace {

// The longest argument a command line can carry.
constexpr size_t kMaxArgumentUnits = 0x7FFF;

size_t boundedLength(const wchar_t* text) {
    size_t length = 0;
    while (length < kMaxArgumentUnits && text[length] != L'\0') ++length;
    return length;
}

}  // namespace

std::vector<std::string> utf8Arguments(const wchar_t* commandLine) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** split = commandLine ? ::CommandLineToArgvW(commandLine, &count) : nullptr;
    if (!split) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8FromUtf16(split[i]));
    ::LocalFree(split);
    return arguments;
}

std::string utf8FromUtf16(const wchar_t* text) {
    if (!text) return {};
    const int units = static_cast<int>(boundedLength(text));
    // Rejecting invalid characters turns an unpaired surrogate into a failure instead of a silent U+FFFD.
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<size_t>(size), '\0');
    const int converted =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, utf8.data(), size, nullptr, nullptr);
    if (converted == 0) return {};
    return utf8;
}

}  // namespace virel::runner
