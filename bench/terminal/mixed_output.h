#pragma once

#include <QByteArray>

namespace virel::bench {

// Deterministic output of the kind a terminal sees: runs of `seq`, coloured `ls -laR` listings, lines of
// Chinese text with emoji, combining marks and 256-colour and 24-bit colour, all with CR LF line ends as a
// pseudo-terminal sends them. The same seed gives the same bytes, so the benchmark and the exactness tests
// feed the same input.
QByteArray mixedTerminalOutput(qsizetype bytes, quint32 seed = 1);

}  // namespace virel::bench
