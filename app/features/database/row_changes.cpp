/*
 * Turns a shown table row into editor fields and the edited texts back into a map of column names
 * to values. The functions keep no state: field lists follow the table's column order, and the
 * texts are matched to them by index, so a caller must keep both lists in the same order. Cells of
 * the page are found by column name instead, since a page may order its columns differently or
 * lack some.
 */
#include "app/features/database/row_changes.h"

#include "app/core/results/cell_cap.h"
#include "app/core/results/cell_text.h"

namespace virel {
namespace {

// A null cell would pass as text here unless its type is listed, so rowEditFields tests isNull
// first.
bool isTextForm(const DbCell& cell) {
    switch (cell.typeId()) {
        case QMetaType::QByteArray:
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
        case QMetaType::QVariantMap:
            return false;
        default:
            return !CellCap::isCapped(cell);
    }
}

bool isNull(const DbCell& cell) { return !cell.isValid() || cell.isNull(); }

}  // namespace

QVariantMap RowKey::map() const {
    QVariantMap out;
    // value(i) yields a default cell when values is shorter than columns, so an uneven key gives
    // an invalid value, not a read past the end.
    for (qsizetype i = 0; i < columns.size(); ++i) out.insert(columns[i], values.value(i));
    return out;
}

QString RowKey::text() const {
    QStringList pairs;
    for (qsizetype i = 0; i < columns.size(); ++i)
        pairs.append(columns[i] + QStringLiteral(": ") + cellText(values.value(i)));
    return u'{' + pairs.join(QStringLiteral(", ")) + u'}';
}

std::optional<RowKey> rowPrimaryKey(const QList<DbColumnMeta>& columns, const QStringList& pageColumns,
                                    const DbCellRow& row) {
    RowKey key;
    for (const DbColumnMeta& c : columns) {
        if (!c.isPrimary()) continue;
        const qsizetype at = pageColumns.indexOf(c.name);
        // One missing part drops the whole key: with key (a, b) and only a on the page, a alone
        // could match several rows.
        if (at < 0 || at >= row.size()) return std::nullopt;
        key.columns.append(c.name);
        key.values.append(row[at]);
    }
    if (key.columns.isEmpty()) return std::nullopt;
    return key;
}

QList<RowField> rowEditFields(const QList<DbColumnMeta>& columns, const QStringList& pageColumns,
                              const DbCellRow& row) {
    QList<RowField> fields;
    for (const DbColumnMeta& c : columns) {
        RowField f{c, {}, !c.isPrimary()};
        const qsizetype at = pageColumns.indexOf(c.name);
        // A missing or NULL cell keeps the empty initial text and, outside the key, stays
        // editable, so a value can be typed over NULL.
        if (at >= 0 && at < row.size() && !isNull(row[at])) {
            f.initial = cellText(row[at]);
            f.editable = f.editable && isTextForm(row[at]);
        }
        fields.append(f);
    }
    return fields;
}

QList<RowField> rowInsertFields(const QList<DbColumnMeta>& columns) {
    QList<RowField> fields;
    for (const DbColumnMeta& c : columns) fields.append(RowField{c, {}, true});
    return fields;
}

// The extra text is lowered first so that its letter case doesn't matter; a default counts even
// when it is an empty string, because only its presence is tested.
bool serverFillsColumn(const DbColumnMeta& column) {
    const QString extra = column.extra.toLower();
    return column.defaultValue.has_value() || extra.contains(QLatin1String("auto_increment")) ||
           extra.contains(QLatin1String("identity"));
}

QVariantMap rowEditChanges(const QList<RowField>& fields, const QStringList& texts) {
    QVariantMap out;
    for (qsizetype i = 0; i < fields.size() && i < texts.size(); ++i) {
        const RowField& f = fields[i];
        // Comparing with the initial text means a NULL field left empty is skipped ("" equals ""),
        // while "5" changed to "" goes on and becomes NULL. The key is tested again here, so it is
        // never written even if a field was marked editable.
        if (!f.editable || f.column.isPrimary() || texts[i] == f.initial) continue;
        if (!texts[i].isEmpty()) {
            out.insert(f.column.name, texts[i]);
        } else if (!f.column.extra.toLower().contains(QLatin1String("auto_increment"))) {
            out.insert(f.column.name, QVariant());
        }
    }
    return out;
}

QVariantMap rowInsertValues(const QList<RowField>& fields, const QStringList& texts) {
    QVariantMap out;
    for (qsizetype i = 0; i < fields.size() && i < texts.size(); ++i) {
        const DbColumnMeta& c = fields[i].column;
        // Only a truly empty text counts as empty; a single space is sent as typed.
        if (!texts[i].isEmpty()) {
            out.insert(c.name, texts[i]);
        } else if (!serverFillsColumn(c)) {
            out.insert(c.name, QVariant());
        }
    }
    return out;
}

}  // namespace virel
