#include "app/domain/entities/asset.h"

#include "app/core/text/enum_names.h"
#include "app/domain/entities/row_fields.h"

#include <QHostAddress>

namespace virel {
namespace {

constexpr const char* kAssetEntity = "Asset";

const char* const kTypeNames[] = {"host", "mysql", "postgres", "redis", "note", "baota"};

// An IPv6 literal must stand in brackets in a web address, its zone ("%eth0") written as "%25eth0".
QString urlHost(const QString& host) {
    if (!host.contains(QLatin1Char(':')) || host.startsWith(QLatin1Char('['))) return host;
    QHostAddress address;
    if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol) return host;
    QString literal = host;
    literal.replace(QLatin1Char('%'), QStringLiteral("%25"));
    return QLatin1Char('[') + literal + QLatin1Char(']');
}

}  // namespace

QString AssetTypeX::name(AssetType type) { return enumName(kTypeNames, type); }

QString AssetTypeX::text(AssetType type) { return QStringLiteral("AssetType.") + name(type); }

AssetType AssetTypeX::parse(const QString& name) {
    return enumFromName<AssetType>(kTypeNames, name).value_or(AssetType::note);
}

Asset Asset::fromMap(const DbRow& row) {
    using namespace rowfields;
    Asset a;
    a.id = requireText(row, kAssetEntity, "id");
    a.name = requireText(row, kAssetEntity, "name");
    a.type = AssetTypeX::parse(requireText(row, kAssetEntity, "type"));
    a.folderId = optionalText(row, kAssetEntity, "folder_id");
    a.host = optionalText(row, kAssetEntity, "host");
    a.port = optionalInt(row, kAssetEntity, "port");
    a.username = optionalText(row, kAssetEntity, "username");
    a.databaseName = optionalText(row, kAssetEntity, "database_name");
    a.notes = textOr(row, kAssetEntity, "notes", QString(""));
    a.sortOrder = optionalInt64(row, kAssetEntity, "sort_order").value_or(0);
    a.credentialId = optionalText(row, kAssetEntity, "credential_id");
    a.createdAt = optionalDate(row, kAssetEntity, "created_at");
    a.updatedAt = optionalDate(row, kAssetEntity, "updated_at");
    return a;
}

DbRow Asset::toMap() const {
    using namespace rowfields;
    DbRow row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("name"), name);
    row.insert(QStringLiteral("type"), AssetTypeX::name(type));
    row.insert(QStringLiteral("folder_id"), orNull(folderId));
    row.insert(QStringLiteral("host"), orNull(host));
    row.insert(QStringLiteral("port"), orNull(port));
    row.insert(QStringLiteral("username"), orNull(username));
    row.insert(QStringLiteral("database_name"), orNull(databaseName));
    // Never a null QString: the column is NOT NULL and an empty note is "".
    row.insert(QStringLiteral("notes"), notes.isNull() ? QString("") : notes);
    row.insert(QStringLiteral("sort_order"), QVariant::fromValue<qlonglong>(sortOrder));
    row.insert(QStringLiteral("credential_id"), orNull(credentialId));
    row.insert(QStringLiteral("created_at"), dateOrNow(createdAt));
    row.insert(QStringLiteral("updated_at"), dateOrNow(updatedAt));
    return row;
}

const QStringList& Asset::columns() {
    static const QStringList c{"id",        "name",          "type",  "folder_id",  "host",          "port",
                               "username",  "database_name", "notes", "sort_order", "credential_id", "created_at",
                               "updated_at"};
    return c;
}

QString BaotaAssetX::panelUrl(const Asset& asset) {
    const QString host = asset.host.value_or(QString()).trimmed();
    if (host.startsWith(QLatin1String("http://")) || host.startsWith(QLatin1String("https://"))) return host;
    const QString scheme =
        asset.databaseName == QStringLiteral("http") ? QStringLiteral("http") : QStringLiteral("https");
    const int port = asset.port.value_or(8888);
    const QString target = host.isEmpty() ? QStringLiteral("127.0.0.1") : urlHost(host);
    return scheme + QStringLiteral("://") + target + QLatin1Char(':') + QString::number(port);
}

}  // namespace virel
