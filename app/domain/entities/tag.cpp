#include "app/domain/entities/tag.h"

#include "app/domain/entities/row_fields.h"

namespace virel {
namespace {
constexpr const char* kEntity = "Tag";
}

Tag Tag::fromMap(const DbRow& row) {
    using namespace rowfields;
    Tag t;
    t.id = requireText(row, kEntity, "id");
    t.name = requireText(row, kEntity, "name");
    t.color = textOr(row, kEntity, "color", QStringLiteral("#3DFFC8"));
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
