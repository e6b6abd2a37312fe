#pragma once

#include <QString>

namespace virel {

// Every paste into a terminal keeps at most this many UTF-16 code units.
constexpr qsizetype kTerminalPasteLimit = 8192;

// The text a paste types: its first kTerminalPasteLimit code units (a cut never splits a surrogate pair), with
// CR LF pairs and lone CRs turned into LF; outside bracketed-paste mode every LF then becomes CR, which is what
// the Enter key sends.
//
// Control characters other than tab and line feed are dropped, in both modes. A clipboard text is outside
// input: inside a bracket, ESC "[201~" would end the paste early and the rest would run as typed keys, and a
// C1 CSI (U+009B) or another control would reach the host as a command of its own rather than as text.
QString terminalPasteBody(const QString& text, bool bracketed);

}  // namespace virel
