/*
 * Builds Asset and Tag entities straight from a stepped row, reading values by column position. A
 * caller resolves the positions once with AssetColumns::of or TagColumns::of and passes them along
 * with each row of that same statement. Each reader first checks that its columns are present and
 * hold the expected SQLite types; a row that does not pass is copied with toRow and handed to
 * fromMap, which then decides the result or the error.
 */
#include "app/data/repositories/asset_rows.h"

#include "app/data/database/db_row_view.h"
#include "app/data/repositories/stored_date.h"

#include <limits>

namespace virel {
namespace {

using Kind = DbRowView::Kind;

// Asset::columns() order.
enum AssetColumn {
    kId,
    kName,
    kType,
    kFolderId,
    kHost,
    kPort,
    kUsername,
    kDatabaseName,
    kNotes,
    kSortOrder,
    kCredentialId,
    kCreatedAt,
    kUpdatedAt
};

// Must stay in AssetColumn's order: AssetColumns::of stores the place of name i at index i, and
// the readers fetch it by enumerator. kPort is 5, so "port" has to be the sixth name here.
constexpr const char* kAssetColumnNames[] = {
    "id",    "name",       "type",          "folder_id",  "host",      "port", "username", "database_name",
    "notes", "sort_order", "credential_id", "created_at", "updated_at"};

// parseAssetType of the stored bytes, without a string for each row: the stored names are ASCII, so equal bytes
// are the one way to equal text.
AssetType typeOf(std::string_view stored) {
    // Encoded once, on the first call, and shared by later rows; names[i] belongs to
    // kAssetTypes[i].
    static const auto names = [] {
        std::array<QByteArray, kAssetTypes.size()> out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = assetTypeName(kAssetTypes[i]).toUtf8();
        return out;
    }();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (stored == std::string_view(names[i].constData(), static_cast<std::size_t>(names[i].size()))) {
            return kAssetTypes[i];
        }
    }
    return parseAssetType(QString());
}

bool isTextOrNull(Kind kind) { return kind == Kind::text || kind == Kind::null; }

std::optional<QString> optionalText(const DbRowView& row, int column) {
    if (row.kind(column) == Kind::null) return std::nullopt;
    return row.text(column);
}

std::optional<Timestamp> optionalDate(const DbRowView& row, int column) {
    if (row.kind(column) == Kind::null) return std::nullopt;
    return readStoredDate(row.utf8(column));
}

// Whether every column is present and of a type fromMap takes without complaint.
bool readsDirectly(const DbRowView& row, const AssetColumns& columns) {
    // Missing columns are ruled out first, because the checks below use these numbers as positions
    // in the row.
    for (int c : columns.index) {
        if (c < 0) return false;
    }
    const auto kindOf = [&](AssetColumn column) { return row.kind(columns.index[column]); };
    for (AssetColumn c : {kId, kName, kType}) {
        if (kindOf(c) != Kind::text) return false;
    }
    for (AssetColumn c : {kFolderId, kHost, kUsername, kDatabaseName, kNotes, kCredentialId, kCreatedAt, kUpdatedAt}) {
        if (!isTextOrNull(kindOf(c))) return false;
    }
    for (AssetColumn c : {kPort, kSortOrder}) {
        if (kindOf(c) != Kind::integer && kindOf(c) != Kind::null) return false;
    }
    // readAsset narrows the port to int, so a stored 3000000000, above 2147483647, goes to fromMap
    // instead of being cut. The sort order is passed on without a cast and needs no such check.
    if (kindOf(kPort) == Kind::integer) {
        const qint64 port = row.integer(columns.index[kPort]);
        if (port < std::numeric_limits<int>::min() || port > std::numeric_limits<int>::max()) return false;
    }
    return true;
}

}  // namespace

AssetColumns AssetColumns::of(const DbRowView& row) {
    AssetColumns columns;
    for (std::size_t i = 0; i < columns.index.size(); ++i) columns.index[i] = row.indexOf(kAssetColumnNames[i]);
    return columns;
}

Asset readAsset(const DbRowView& row, const AssetColumns& columns) {
    if (!readsDirectly(row, columns)) return Asset::fromMap(row.toRow());
    const auto& at = columns.index;
    Asset a;
    a.id = row.text(at[kId]);
    a.name = row.text(at[kName]);
    a.type = typeOf(row.utf8(at[kType]));
    a.folderId = optionalText(row, at[kFolderId]);
    a.host = optionalText(row, at[kHost]);
    // The cast cannot lose digits, as readsDirectly has checked the range; a NULL port leaves the
    // field at its default.
    if (row.kind(at[kPort]) == Kind::integer) a.port = static_cast<int>(row.integer(at[kPort]));
    a.username = optionalText(row, at[kUsername]);
    a.databaseName = optionalText(row, at[kDatabaseName]);
    // A NULL note becomes empty text and a NULL sort order becomes 0, so neither reaches the
    // entity as a missing value.
    a.notes = optionalText(row, at[kNotes]).value_or(QString(""));
    a.sortOrder = row.kind(at[kSortOrder]) == Kind::integer ? row.integer(at[kSortOrder]) : 0;
    a.credentialId = optionalText(row, at[kCredentialId]);
    a.createdAt = optionalDate(row, at[kCreatedAt]);
    a.updatedAt = optionalDate(row, at[kUpdatedAt]);
    return a;
}

TagColumns TagColumns::of(const DbRowView& row) {
    return TagColumns{{row.indexOf("id"), row.indexOf("name"), row.indexOf("color")}};
}

Tag readTag(const DbRowView& row, const TagColumns& columns) {
    const auto [id, name, color] = columns.index;
    // The short circuit matters: a kind is asked for only after all three positions are known to
    // be found.
    if (id < 0 || name < 0 || color < 0 || row.kind(id) != Kind::text || row.kind(name) != Kind::text ||
        !isTextOrNull(row.kind(color))) {
        return Tag::fromMap(row.toRow());
    }
    Tag t;
    t.id = row.text(id);
    t.name = row.text(name);
    // A NULL colour keeps the one a new Tag starts with.
    if (row.kind(color) == Kind::text) t.color = row.text(color);
    return t;
}

}  // namespace virel
