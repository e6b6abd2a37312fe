/*
 * Builds tab-separated text from result rows and cuts long texts at a common character cap.
 * formatGrid keeps a running count so that it can stop early, while clampText measures a finished
 * text. The marker comes on top of the cap's characters.
 */
#include "app/core/results/export_limits.h"

#include "app/core/results/cell_text.h"
#include "app/core/text/char_count.h"
#include "app/core/text/text_pattern.h"

namespace virel {

namespace {

QString cut(const QString& text) {
    return leftChars(text, ExportLimits::maxChars).toString() + QStringLiteral("…<截断>");
}

QString gridCell(const QVariantList& row, int column) {
    // A row shorter than the header gives empty cells, which keeps its columns aligned.
    if (column >= row.size()) return {};
    const QVariant& v = row[column];
    if (!v.isValid() || v.isNull()) return {};
    // A tab or line break inside a cell would split it, so each run becomes one blank.
    static const TextPattern breaks(QStringLiteral("[\t\r\n]+"));
    return breaks.replaceAll(cellText(v), QStringLiteral(" "));
}

}  // namespace

QString ExportLimits::formatGrid(const QStringList& columns, const QList<QVariantList>& rows) {
    const QStringList kept = columns.mid(0, maxColumns);
    QString out = kept.join(u'\t') + u'\n';
    qsizetype chars = charCount(out);
    int written = 0;
    for (const QVariantList& row : rows) {
        // Exactly 200 rows end without the marker; only a 201st adds it.
        if (written == maxRows) {
            const QString marker = QStringLiteral("…<截断至 %1 行>\n").arg(maxRows);
            out += marker;
            chars += charCount(marker);
            break;
        }
        QStringList cells;
        cells.reserve(kept.size());
        for (int c = 0; c < kept.size(); ++c) cells.append(gridCell(row, c));
        const QString line = cells.join(u'\t') + u'\n';
        out += line;
        chars += charCount(line);
        ++written;
        if (chars > maxChars) return cut(out);
    }
    return chars > maxChars ? cut(out) : out;
}

QString ExportLimits::clampText(const QString& text) {
    if (text.size() <= maxChars || charCount(text) <= maxChars) return text;
    return cut(text);
}

}  // namespace virel
