#pragma once

#include <QString>

namespace virel {

// A byte count in short form: "1023B", "2K", "1.5M", "100M", "1.0G", "1.0T".
QString formatBytes(qint64 bytes);
// formatBytes of a KiB count.
QString formatKb(qint64 kib);

}  // namespace virel
