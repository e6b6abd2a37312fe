/*
 * Replaces overlong result cells by a shortened text and recognises such replacements later. apply
 * chooses the rule by the value's type, and isCapped matches the wording that apply writes, so the
 * two must change together.
 */
#include "app/core/results/cell_cap.h"

#include "app/core/results/cell_text.h"
#include "app/core/text/char_count.h"

#include <QRegularExpression>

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
    // Numbers, lists and other types are measured by their text form, but a short one is returned
    // as the original value with its type intact.
    if (charCount(text) <= maxChars) return value;
    return leftChars(text, maxChars).toString() + QStringLiteral("…<截断>");
}

bool CellCap::isCapped(const QVariant& cell) {
    if (cell.typeId() != QMetaType::QString) return false;
    const QString text = cell.toString();
    static const QRegularExpression blob(QStringLiteral("^<BLOB (\\d+)B 已省略>\\z"));
    // "<BLOB 9000B 已省略>" counts as capped; "<BLOB 100B 已省略>" does not, since apply leaves values
    // of up to 8192 bytes alone.
    if (const QRegularExpressionMatch m = blob.match(text); m.hasMatch()) return m.captured(1).toLongLong() > maxBytes;
    static const QRegularExpression cut(QStringLiteral("…<截断(?: \\d+ 字符)?>\\z"));
    const QRegularExpressionMatch m = cut.match(text);
    // An ordinary text that merely ends in the marker is told apart by the length before it, which
    // must be exactly the cap.
    return m.hasMatch() && charCount(QStringView(text).left(m.capturedStart())) == maxChars;
}

QVariantList CellCap::mapRow(const QVariantList& row) {
    QVariantList out;
    out.reserve(row.size());
    for (const QVariant& cell : row) out.append(apply(cell));
    return out;
}

}  // namespace virel
