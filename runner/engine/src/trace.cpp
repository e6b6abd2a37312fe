#include "trace.h"

#include <windows.h>

namespace virel::engine {
namespace {

// Opened once, on the first line; INVALID_HANDLE_VALUE when no trace is asked for or the file cannot be opened.
HANDLE traceFile() {
    static const HANDLE file = [] {
        wchar_t path[MAX_PATH];
        const DWORD length = ::GetEnvironmentVariableW(L"VIREL_ENGINE_TRACE", path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return INVALID_HANDLE_VALUE;
        // Appending from the start: a test reads the file while the program runs, and a restarted program
        // in the same test adds to it.
        return ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    return file;
}

}  // namespace

void trace(std::string_view line) {
    const HANDLE file = traceFile();
    if (file == INVALID_HANDLE_VALUE) return;
    // One write per line, so that a reader never sees half of one.
    std::string text(line);
    text += '\n';
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string toUtf8(const wchar_t* text) {
    if (!text || !*text) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

std::string toHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

}  // namespace virel::engine
