#pragma once

#include "app/application/database/database_calls.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace virel {

// The texts the structure tab, the properties tab and the summary strip show for a table's facts, so that the
// three read a value alike. A missing or empty fact reads "—".
inline const QString kMetaDash = QStringLiteral("—");

// The text, or "—" when it is missing or empty.
QString metaText(const std::optional<QString>& value);
// The number in decimal, or "—".
QString metaCount(const std::optional<qint64>& value);
// The instant in the program's local time as "YYYY-MM-DD HH:MM:SS" (no fraction of a second), or "—".
QString metaTime(const std::optional<QDateTime>& value);

// How many of the columns there are, how many belong to the primary key and how many are nullable.
struct ColumnCounts {
    int total = 0;
    int primary = 0;
    int nullable = 0;
};
ColumnCounts columnCounts(const QList<DbColumnMeta>& columns);

}  // namespace virel
