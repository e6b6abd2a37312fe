#pragma once

#include <QByteArray>
#include <QString>

namespace virel {

// The probe: one fixed shell script that prints the start marker "VLM1", one line per reading (UP, LD, MEM,
// CPU, DF, PS) and the end marker "VLM0". It changes nothing on the host.
extern const QString kHostMetricsScript;

// The remote command that runs the script: the script travels as one word of Base64, so no quoting of the
// remote shell is involved, and the host decodes it with whichever decoder option it supports. Where the host
// has `timeout`, the script's shell bounds itself, since a server may refuse to kill a command on request.
QByteArray hostMetricsCommand();

}  // namespace virel
