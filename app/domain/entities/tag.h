#pragma once

#include "app/domain/entities/db_row.h"

#include <QString>
#include <QStringList>

namespace virel {

struct Tag {
    QString id;
    QString name;
    QString color = QStringLiteral("#3DFFC8");

    // Throws FormatError naming the column; a null or missing color is "#3DFFC8".
    static Tag fromMap(const DbRow& row);
    DbRow toMap() const;
    static const QStringList& columns();

    friend bool operator==(const Tag&, const Tag&) = default;
};

}  // namespace virel
