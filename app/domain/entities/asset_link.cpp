/*
 * Converts a link between two assets to and from a database row, with strict reading of the ids
 * and a default for the relation.
 */
#include "app/domain/entities/asset_link.h"

#include "app/domain/entities/row_fields.h"

namespace virel {
namespace {
constexpr const char* kLinkEntity = "AssetLink";
}

AssetLink AssetLink::fromMap(const DbRow& row) {
    using namespace rowfields;
    AssetLink l;
    l.id = requireText(row, kLinkEntity, "id");
    l.fromAssetId = requireText(row, kLinkEntity, "from_asset_id");
    l.toAssetId = requireText(row, kLinkEntity, "to_asset_id");
    l.relation = textOr(row, kLinkEntity, "relation", QStringLiteral("related"));
    return l;
}

DbRow AssetLink::toMap() const {
    DbRow row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("from_asset_id"), fromAssetId);
    row.insert(QStringLiteral("to_asset_id"), toAssetId);
    row.insert(QStringLiteral("relation"), relation);
    return row;
}

const QStringList& AssetLink::columns() {
    // DbRow sorts its keys and would give from_asset_id first, so the column order is kept here.
    // The list is built once and returned by reference.
    static const QStringList c{"id", "from_asset_id", "to_asset_id", "relation"};
    return c;
}

}  // namespace virel
