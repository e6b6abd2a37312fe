#include "app/core/results/cell_cap.h"

#include "app/core/results/cell_text.h"
#include "app/core/text/char_count.h"

namespace virel {

QVariant CellCap::apply(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return value;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // Fewer code units than the cap cannot be more characters than the cap.
        if (text.size() <= maxChars) return value;
        const qsizetype n = charCount(text);
        if (n <= maxChars) return value;
        return leftChars(text, maxChars).toString() + QStringLiteral("…<截断 ") + QString::number(n) +
               QStringLiteral(" 字符>");
    }
    if (value.typeId() == QMetaType::QByteArray) {
        const qsizetype n = value.toByteArray().size();
        if (n <= maxBytes) return value;
        return QStringLiteral("<BLOB ") + QString::number(n) + QStringLiteral("B 已省略>");
    }
    const QString text = cellText(value);
    if (charCount(text) <= maxChars) return value;
    return leftChars(text, maxChars).toString() + QStringLiteral("…<截断>");
}

QVariantList CellCap::mapRow(const QVariantList& row) {
    QVariantList out;
    out.reserve(row.size());
    for (const QVariant& cell : row) out.append(apply(cell));
    return out;
}

}  // namespace virel
