#pragma once

#include <QString>

#include <optional>

namespace virel {

// One column of a table, as the structure tab, the CREATE text and the row editor see it.
struct DbColumnMeta {
    QString name;
    // PostgreSQL: the catalogue's data type; MySQL: the full column type, or the data type when that is missing.
    QString type;
    bool nullable = false;
    // "PRI" for a primary-key column; otherwise the catalogue's key text (on MySQL also UNI, MUL, ...).
    QString key;
    std::optional<QString> defaultValue;
    // MySQL's extra column (auto_increment, ...); on PostgreSQL "identity" for an identity column, else empty.
    QString extra;

    // The key text, upper-cased, contains "PRI".
    bool isPrimary() const;

    friend bool operator==(const DbColumnMeta&, const DbColumnMeta&) = default;
};

}  // namespace virel
