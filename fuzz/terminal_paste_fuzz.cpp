// A paste of any text (a clipboard holds whatever was copied anywhere): in bracketed-paste mode the host
// receives exactly one frame, its start marker first and its end marker last with no ESC or other control
// character but tab and line feed between them; outside the mode no control character but tab and CR at all.
// Either way at most 8192 UTF-16 code units of text, and the body rule is idempotent.

#include "fuzz/support/fuzz_support.h"
#include "virel_terminal/src/terminal_model.h"
#include "virel_terminal/src/terminal_paste.h"

using namespace virel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool bracketed = in.ConsumeBool();
    const QString text = fuzz::remainingText(in);

    TerminalModel model(80, 24, 10);
    QByteArray sent;
    model.setOutputHandler([&](const QByteArray& bytes) { sent += bytes; });
    if (bracketed) model.write("\x1b[?2004h");
    model.paste(text);
    if (sent.isEmpty()) return 0;

    QByteArray body = sent;
    if (bracketed) {
        FUZZ_CHECK(sent.startsWith("\x1b[200~") && sent.endsWith("\x1b[201~"), fuzz::quoted(text));
        body = sent.mid(6, sent.size() - 12);
    }
    for (const char byte : body) {
        const auto b = static_cast<unsigned char>(byte);
        const bool allowed = b >= 0x20 || b == '\t' || b == (bracketed ? '\n' : '\r');
        FUZZ_CHECK(allowed, fuzz::quoted(text));
    }
    const QString decoded = QString::fromUtf8(body);
    for (const QChar c : decoded) FUZZ_CHECK(c.unicode() < 0x80 || c.unicode() > 0x9f, fuzz::quoted(text));

    const QString once = terminalPasteBody(text, true);
    FUZZ_CHECK(once.size() <= kTerminalPasteLimit, fuzz::quoted(text));
    FUZZ_CHECK(terminalPasteBody(once, true) == once, fuzz::quoted(text));
    return 0;
}
