/*
 * Builds display texts for a table: its dotted name and a rounded size.
 */
#include "app/data/adapters/db/db_table_meta.h"

namespace virel {

QString DbTableMeta::qualified() const { return schema + QLatin1Char('.') + table; }

QString DbTableMeta::sizeLabel() const {
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = kib * 1024;
    constexpr qint64 gib = mib * 1024;
    const qint64 sum = dataBytes.value_or(0) + indexBytes.value_or(0);
    // The unit is chosen before rounding: 1536 gives "1.5 KB", while 1048575, one byte short of 1
    // MiB, gives "1024.0 KB".
    const double d = static_cast<double>(sum);
    if (sum < 1) return QStringLiteral("—");
    if (sum < kib) return QString::number(sum) + QStringLiteral(" B");
    if (sum < mib) return QString::number(d / kib, 'f', 1) + QStringLiteral(" KB");
    if (sum >= gib) return QString::number(d / gib, 'f', 2) + QStringLiteral(" GB");
    return QString::number(d / mib, 'f', 1) + QStringLiteral(" MB");
}

}  // namespace virel
