#pragma once

#include "app/domain/entities/db_row.h"
#include "app/domain/entities/timestamp.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace virel {

// What an asset is. Stored by value name ("host", "mysql", ...).
enum class AssetType { host, mysql, postgres, redis, note, baota };

inline constexpr std::array<AssetType, 6> kAssetTypes{AssetType::host,  AssetType::mysql, AssetType::postgres,
                                                      AssetType::redis, AssetType::note,  AssetType::baota};
// The stored form: "host".
QString assetTypeName(AssetType type);
// "AssetType.host"
QString assetTypeText(AssetType type);
// The value whose name equals the text exactly; anything else (other letter case, "ssh", "") is a note.
AssetType parseAssetType(const QString& name);

// Something the user connects to or keeps notes on: a host, a database, a server panel or a note.
struct Asset {
    QString id;
    QString name;
    AssetType type = AssetType::note;
    std::optional<QString> folderId;
    std::optional<QString> host;
    std::optional<int> port;
    std::optional<QString> username;
    // For a server panel (baota) the scheme choice "https" or "http"; otherwise the database name.
    std::optional<QString> databaseName;
    QString notes;
    qint64 sortOrder = 0;
    std::optional<QString> credentialId;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> updatedAt;

    // Throws FormatError naming the column when a required column is missing, null or of another type, or
    // an optional one holds another type.
    static Asset fromMap(const DbRow& row);
    // All 13 columns; null dates are written as the current UTC time.
    DbRow toMap() const;
    // The column names in table order.
    static const QStringList& columns();

    friend bool operator==(const Asset&, const Asset&) = default;
};

// The web address of a server panel: the host itself when it already starts with "http://" or "https://", else
// scheme://host:port built from its parts (scheme "http" only when databaseName is exactly "http", port 8888 when
// none is set, host 127.0.0.1 when empty); an IPv6 literal stands in brackets. Empty when the host is no host (it
// holds "/", "@", a blank...).
QString baotaPanelUrl(const Asset& asset);

}  // namespace virel
