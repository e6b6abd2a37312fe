#include "app/data/adapters/redis/redis_reply_cap.h"

#include "app/core/results/cell_cap.h"

#include <QString>
#include <QVariantList>

namespace virel {

QVariant RedisReplyCap::capValue(const QVariant& value, int depth) {
    if (!value.isValid() || value.isNull()) return value;
    if (depth > maxDepth) return QStringLiteral("<nested>");
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList items = value.toList();
        QVariantList capped;
        capped.reserve(std::min(items.size(), maxItems) + 1);
        for (qsizetype i = 0; i < items.size() && i < maxItems; ++i) capped.append(capValue(items[i], depth + 1));
        if (items.size() > maxItems) {
            capped.append(QStringLiteral("<截断 共 ") + QString::number(items.size()) + QStringLiteral(" 项>"));
        }
        return capped;
    }
    return CellCap::apply(value);
}

}  // namespace virel
