#include "app/domain/entities/asset.h"

#include "app/core/text/enum_names.h"
#include "app/domain/entities/row_fields.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace virel {
namespace {

constexpr const char* kAssetEntity = "Asset";

const char* const kTypeNames[] = {"host", "mysql", "postgres", "redis", "note", "baota"};

}  // namespace

QString assetTypeName(AssetType type) { return enumName(kTypeNames, type); }

QString assetTypeText(AssetType type) { return QStringLiteral("AssetType.") + assetTypeName(type); }

AssetType parseAssetType(const QString& name) {
    return enumFromName<AssetType>(kTypeNames, name).value_or(AssetType::note);
}

Asset Asset::fromMap(const DbRow& row) {
    using namespace rowfields;
    Asset a;
    a.id = requireText(row, kAssetEntity, "id");
    a.name = requireText(row, kAssetEntity, "name");
    a.type = parseAssetType(requireText(row, kAssetEntity, "type"));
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
    row.insert(QStringLiteral("type"), assetTypeName(type));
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

QString baotaPanelUrl(const Asset& asset) {
    const QString host = asset.host.value_or(QString()).trimmed();
    if (host.startsWith(QLatin1String("http://")) || host.startsWith(QLatin1String("https://"))) return host;
    // Built from parts, never by appending text: a stored "evil.com/@good" would otherwise read as the host
    // evil.com with a path, and ":8888" would land in the path. A host QUrl refuses leaves no address at all,
    // which the panel's opening refuses in turn.
    QUrl url;
    url.setScheme(asset.databaseName == QStringLiteral("http") ? QStringLiteral("http") : QStringLiteral("https"));
    url.setHost(host.isEmpty() ? QStringLiteral("127.0.0.1") : host, QUrl::StrictMode);
    url.setPort(asset.port.value_or(8888));
    if (!url.host().isEmpty()) return url.toString(QUrl::FullyEncoded);
    // QUrl takes no zone in an IPv6 host ("fe80::1%eth0"): that one address is written out in brackets, its
    // "%" escaped, once the address and a plain zone name are checked.
    const qsizetype percent = host.indexOf(QLatin1Char('%'));
    static const QRegularExpression zoneName(QStringLiteral("^[A-Za-z0-9._~-]+$"));
    QHostAddress address;
    if (percent > 0 && address.setAddress(host.left(percent)) && address.protocol() == QAbstractSocket::IPv6Protocol &&
        zoneName.match(host.mid(percent + 1)).hasMatch()) {
        return url.scheme() + QStringLiteral("://[") + host.left(percent) + QStringLiteral("%25") +
               host.mid(percent + 1) + QStringLiteral("]:") + QString::number(asset.port.value_or(8888));
    }
    return QString();
}

}  // namespace virel
