/*
 * Trims a decoded reply by walking its lists recursively, counting the depth on the way down and
 * building new lists instead of changing its argument.
 */
#include "app/data/adapters/redis/redis_reply_cap.h"

#include "app/core/results/cell_cap.h"

#include <QString>
#include <QVariantList>

#include <algorithm>

namespace virel {

QVariant capRedisValue(const QVariant& value, int depth) {
    if (!value.isValid() || value.isNull()) return value;
    // Tested before the list case: a list at depth 4 is still opened, but its non-null items, at
    // depth 5, become "<nested>".
    if (depth > redisReplyMaxDepth) return QStringLiteral("<nested>");
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList items = value.toList();
        QVariantList capped;
        // One place more than the limit, for the truncation marker.
        capped.reserve(std::min(items.size(), redisReplyMaxItems) + 1);
        for (qsizetype i = 0; i < items.size() && i < redisReplyMaxItems; ++i) {
            capped.append(capRedisValue(items[i], depth + 1));
        }
        if (items.size() > redisReplyMaxItems) {
            // A list of 250 items ends up with 201 entries, the last being "<截断 共 250 项>".
            capped.append(QStringLiteral("<截断 共 ") + QString::number(items.size()) + QStringLiteral(" 项>"));
        }
        return capped;
    }
    return CellCap::apply(value);
}

}  // namespace virel
