/*
 * Converts a tag between its struct and a database row keyed by column name; fromMap, toMap and
 * columns each spell out the same three names, so a renamed or added column has to change in all
 * three.
 */
#include "app/domain/entities/tag.h"

#include "app/domain/entities/row_fields.h"

namespace virel {
namespace {
constexpr const char* kTagEntity = "Tag";
}

Tag Tag::fromMap(const DbRow& row) {
    using namespace rowfields;
    Tag t;
    t.id = requireText(row, kTagEntity, "id");
    t.name = requireText(row, kTagEntity, "name");
    t.color = textOr(row, kTagEntity, "color", QStringLiteral("#3DFFC8"));
    return t;
}

DbRow Tag::toMap() const {
    DbRow row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("name"), name);
    row.insert(QStringLiteral("color"), color);
    return row;
}

const QStringList& Tag::columns() {
    static const QStringList c{"id", "name", "color"};
    return c;
}

}  // namespace virel
