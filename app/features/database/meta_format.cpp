/*
 * Turns optional table facts into display text, with one shared dash for an absent value, and
 * tallies columns in a single pass.
 */
#include "app/features/database/meta_format.h"

namespace virel {

QString metaText(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return kMetaDash;
    return *value;
}

QString metaCount(const std::optional<qint64>& value) { return value ? QString::number(*value) : kMetaDash; }

QString metaTime(const std::optional<QDateTime>& value) {
    // A present optional can still hold an invalid QDateTime, whose text would be empty.
    if (!value || !value->isValid()) return kMetaDash;
    return value->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

ColumnCounts columnCounts(const QList<DbColumnMeta>& columns) {
    ColumnCounts counts;
    counts.total = int(columns.size());
    for (const DbColumnMeta& c : columns) {
        if (c.isPrimary()) ++counts.primary;
        if (c.nullable) ++counts.nullable;
    }
    return counts;
}

}  // namespace virel
