#pragma once

#include <QString>

namespace virel {

// Every paste into a terminal keeps at most this many UTF-16 code units.
constexpr qsizetype kTerminalPasteLimit = 8192;

// The text a paste types: its first kTerminalPasteLimit code units, with CR LF pairs and lone CRs turned into
// LF; outside bracketed-paste mode every LF then becomes CR, which is what the Enter key sends. A high
// surrogate left alone by the cut is dropped, as it encodes no character.
QString terminalPasteBody(const QString& text, bool bracketed);

}  // namespace virel
