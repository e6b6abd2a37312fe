#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace virel {

// Bounds what the result grid copies and what the properties pane shows.
class ExportLimits {
  public:
    static constexpr int maxColumns = 64;
    static constexpr int maxRows = 200;
    static constexpr qsizetype maxChars = 262144;

    // Tab-separated: a header line of the first 64 column names, then up to 200 rows (then the line
    // "…<截断至 200 行>"); the whole text cut at 262144 characters with "…<截断>".
    static QString formatGrid(const QStringList& columns, const QList<QVariantList>& rows);
    // A text longer than 262144 characters becomes its first 262144 characters and "…<截断>".
    static QString clampText(const QString& text);
};

}  // namespace virel
