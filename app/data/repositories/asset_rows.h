#pragma once

#include "app/domain/entities/asset.h"
#include "app/domain/entities/tag.h"

#include <array>

namespace virel {

class DbRowView;

// Rows of the asset queries turned into entities in place, as the rows are stepped: building a DbRow for each of
// thousands of rows first cost more than the query itself. Every row reads to exactly what fromMap gives for the
// same row, and a row that fromMap would refuse (a column missing or of another type) goes through fromMap, so it
// fails with the same error.

// The places of an asset row's columns, found once per statement.
struct AssetColumns {
    std::array<int, 13> index{};  // in Asset::columns() order; -1 for a missing column
    static AssetColumns of(const DbRowView& row);
};
Asset readAsset(const DbRowView& row, const AssetColumns& columns);

// The places of a tag row's columns (id, name, color), found once per statement.
struct TagColumns {
    std::array<int, 3> index{};
    static TagColumns of(const DbRowView& row);
};
Tag readTag(const DbRowView& row, const TagColumns& columns);

}  // namespace virel
