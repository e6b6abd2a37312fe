#pragma once

// Shared by the fuzz targets: a check that stops the run with a message (libFuzzer keeps the input that broke
// it), texts made from the input bytes, and a quiet Qt.

#include <QString>
#include <QtGlobal>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace virel::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line, const QString& detail) {
    std::fprintf(stderr, "\n%s:%d: invariant broken: %s\n%s\n", file, line, what, detail.toUtf8().constData());
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                                    \
    do {                                                                                 \
        if (!(condition)) ::virel::fuzz::fail(#condition, __FILE__, __LINE__, (detail)); \
    } while (0)

// Text from the rest of the input: as UTF-8 (malformed bytes become U+FFFD) or, when the selector byte is odd,
// as raw UTF-16 code units, which may hold lone surrogates as text from a paste or a server can.
inline QString remainingText(FuzzedDataProvider& in) {
    const bool raw = in.ConsumeIntegral<std::uint8_t>() & 1;
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    if (!raw) return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QString out;
    out.reserve(qsizetype(bytes.size() / 2));
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out += QChar(char16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8)));
    }
    return out;
}

// A short text of at most maxBytes UTF-8 bytes.
inline QString shortText(FuzzedDataProvider& in, std::size_t maxBytes) {
    const std::string bytes = in.ConsumeRandomLengthString(maxBytes);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Qt's warnings would only slow the run down.
inline void quietQt() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// The text in quotes, with control characters, quotes, backslashes and surrogates written as escapes.
inline QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || c == u'"' || c == u'\\' || c.isSurrogate()) {
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + u'"';
}

}  // namespace virel::fuzz
