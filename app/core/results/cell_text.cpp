/*
 * Converts a cell value to text by its type and calls itself for the elements of lists and maps,
 * so nested values follow the same rules.
 */
#include "app/core/results/cell_text.h"

#include <QStringList>

namespace virel {

QString cellText(const QVariant& value) {
    // Tested before the type, because a null QString would otherwise come out as an empty text.
    if (!value.isValid() || value.isNull()) return QStringLiteral("null");
    switch (value.typeId()) {
        case QMetaType::QString:
            return value.toString();
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            QStringList parts;
            for (const QVariant& v : value.toList()) parts.append(cellText(v));
            return u'[' + parts.join(QStringLiteral(", ")) + u']';
        }
        case QMetaType::QVariantMap: {
            QStringList parts;
            const QVariantMap m = value.toMap();
            // QVariantMap iterates in key order, so b=1 and a=2 give "{a: 2, b: 1}" whichever was
            // inserted first.
            for (auto it = m.begin(); it != m.end(); ++it)
                parts.append(it.key() + QStringLiteral(": ") + cellText(*it));
            return u'{' + parts.join(QStringLiteral(", ")) + u'}';
        }
        default:
            return value.toString();
    }
}

}  // namespace virel
