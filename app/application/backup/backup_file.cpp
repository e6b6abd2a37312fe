/*
 * Turns table dumps into the sealed backup text and turns such text back into rows. Writing builds
 * the inner object, encrypts its text and wraps the result in the outer object. Reading takes two
 * steps, because the key may not be known yet: readBackupEnvelope checks the outer object without
 * a key, verifierOpens can then tell whether a key belongs to the vault that wrote the file, and
 * openBackupPayload decrypts and reads the tables. Both directions share the magic, the size
 * limit, the label and the list of table names, so a change to one of these affects files already
 * written.
 */
#include "app/application/backup/backup_file.h"

#include "app/application/backup/vault_meta_json.h"
#include "virel_crypto/src/crypto_errors.h"
#include "virel_crypto/src/vault_labels.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <string_view>

namespace virel {
namespace {

using Json = nlohmann::ordered_json;

// Stands in both the outer and the inner object, and reading checks it in both.
constexpr std::string_view kMagic = "VIRELBAK";

// Invalid and null variants both become JSON null, and an Int is widened to 64 bits. Any other
// type, a bool or a byte array for example, is refused with the table and column named.
Json cellJson(const QVariant& value, const QString& table, const QString& column) {
    if (!value.isValid() || value.isNull()) return nullptr;
    switch (value.typeId()) {
        case QMetaType::QString:
            return value.toString().toStdString();
        case QMetaType::LongLong:
        case QMetaType::Int:
            return value.toLongLong();
        case QMetaType::Double:
            return value.toDouble();
        default:
            break;
    }
    // The schema stores no binary values; a backup must not turn one into something else silently.
    throw StateError(QStringLiteral("备份无法保存 ") + table + QLatin1Char('.') + column +
                     QStringLiteral(" 的二进制值"));
}

// The reverse of cellJson: null gives an invalid QVariant, and whole numbers come back as
// qlonglong whichever integer kind the parser chose. Booleans, lists and objects are refused.
QVariant cellValue(const Json& value, const std::string& table, const std::string& column) {
    switch (value.type()) {
        case Json::value_t::null:
            return QVariant();
        case Json::value_t::string:
            return QString::fromStdString(value.get_ref<const std::string&>());
        case Json::value_t::number_integer:
            return QVariant::fromValue<qlonglong>(value.get<std::int64_t>());
        // The parser stores whole numbers without a minus sign as unsigned, so an ordinary port
        // such as 22 takes this branch and not the one above.
        case Json::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            // 9223372036854775807 still fits. 9223372036854775808 would turn negative in the cast,
            // so it leaves the switch and ends in the TypeError below.
            if (u > static_cast<std::uint64_t>(std::numeric_limits<qlonglong>::max())) break;
            return QVariant::fromValue<qlonglong>(static_cast<qlonglong>(u));
        }
        case Json::value_t::number_float:
            return value.get<double>();
        default:
            break;
    }
    throw crypto::TypeError("backup value of " + table + "." + column + " is not a text, number or null");
}

// Turns the library's parse error into the program's own FormatError, with what as the prefix that
// tells the outer text from the inner one.
Json parseJson(std::string_view text, const char* what) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        throw FormatError(QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromStdString(e.what()));
    }
}

}  // namespace

BackupKeyRequired::BackupKeyRequired(VaultMetaRecord vaultMeta)
    : VirelException(QStringLiteral("备份来自另一个保险库，请输入它的主密码"), QStringLiteral("backup_key_required")),
      vaultMeta_(std::move(vaultMeta)) {}

// openBackupPayload demands each of these names, so adding one here makes it refuse files written
// without that table.
const QStringList& backupTableNames() {
    static const QStringList names{
        QStringLiteral("folders"),       QStringLiteral("tags"),          QStringLiteral("assets"),
        QStringLiteral("asset_tags"),    QStringLiteral("asset_links"),   QStringLiteral("credentials"),
        QStringLiteral("ssh_host_keys"), QStringLiteral("sessions_meta"), QStringLiteral("vault_meta")};
    return names;
}

// Rows that others refer to come first: assets carry folder_id and credential_id, so folders and
// credentials precede them, and asset_tags and asset_links follow because they name assets.
// vault_meta is in a backup but not in this list.
const QList<RestoreTable>& restoreTables() {
    static const QList<RestoreTable> tables{
        {QStringLiteral("folders"), {"id", "name", "parent_id", "sort_order"}},
        {QStringLiteral("tags"), {"id", "name", "color"}},
        {QStringLiteral("credentials"), {"id", "name", "kind", "ciphertext", "passphrase_ciphertext", "created_at"}},
        {QStringLiteral("assets"),
         {"id", "name", "type", "folder_id", "host", "port", "username", "database_name", "notes", "sort_order",
          "credential_id", "created_at", "updated_at"}},
        {QStringLiteral("asset_tags"), {"asset_id", "tag_id"}},
        {QStringLiteral("asset_links"), {"id", "from_asset_id", "to_asset_id", "relation"}},
        {QStringLiteral("ssh_host_keys"), {"id", "host", "port", "fingerprint", "algorithm", "first_seen"}},
        {QStringLiteral("sessions_meta"), {"id", "asset_id", "kind", "last_connected_at", "title"}},
    };
    return tables;
}

QByteArray buildBackupFile(const QList<TableDump>& dumps, const QString& exportedAt,
                           const std::optional<VaultMetaRecord>& vaultMeta, crypto::ByteView key,
                           const crypto::AesGcmBox& box) {
    Json tables = Json::object();
    for (const TableDump& dump : dumps) {
        Json rows = Json::array();
        std::vector<std::string> columns;
        columns.reserve(static_cast<std::size_t>(dump.columns.size()));
        for (const QString& column : dump.columns) columns.push_back(column.toStdString());
        for (const QVariantList& values : dump.rows) {
            Json row = Json::object();
            // Stops at the shorter of the two lists: a row of 3 values under 4 columns is written
            // without the fourth key.
            for (qsizetype i = 0; i < dump.columns.size() && i < values.size(); ++i) {
                row.emplace(columns[static_cast<std::size_t>(i)], cellJson(values[i], dump.name, dump.columns[i]));
            }
            rows.push_back(std::move(row));
        }
        // The ordered JSON type keeps insertion order, so the tables appear in the file in the
        // order of the dumps.
        tables[dump.name.toStdString()] = std::move(rows);
    }
    Json inner = Json::object();
    inner["magic"] = kMagic;
    inner["version"] = 1;
    inner["exportedAt"] = exportedAt.toStdString();
    inner["tables"] = std::move(tables);

    std::string plain = inner.dump();
    // Lets the tree go before encryption, so that the rows are not held both as a tree and as
    // text.
    inner = Json();
    // The limit itself is allowed: 67108864 bytes pass and 67108865 are refused.
    if (plain.size() > static_cast<std::size_t>(kBackupLimit)) {
        throw StateError(QStringLiteral("备份明文过大（>64 MB），已拒绝导出"));
    }
    const crypto::EncryptedPayload payload =
        box.encrypt(key, crypto::asBytes(plain), crypto::asBytes(crypto::kBackupLabel));
    // The plain text holds every secret's sealed form and every host name: wiped before it is let go.
    std::fill(plain.begin(), plain.end(), '\0');

    Json outer = Json::object();
    outer["magic"] = kMagic;
    outer["version"] = 1;
    outer["payload"] = payload.toJson();
    if (vaultMeta) outer["vaultMeta"] = vaultMetaToJson(*vaultMeta);
    const std::string text = outer.dump();
    // Measured again because the sealed and wrapped text is longer than the plain one, so a plain
    // text just under the limit can still fail here. Reading applies the same limit to the file.
    if (text.size() > static_cast<std::size_t>(kBackupLimit)) {
        throw StateError(QStringLiteral("备份文件过大（>64 MB），已拒绝写出"));
    }
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

BackupEnvelope readBackupEnvelope(const QByteArray& bytes) {
    // Checked before parsing, so an oversized file never reaches the JSON parser.
    if (bytes.isEmpty() || bytes.size() > kBackupLimit) {
        throw StateError(QStringLiteral("备份文件过大或为空（上限 64 MB）"));
    }
    const Json outer =
        parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), "Invalid backup JSON");
    if (!outer.is_object()) throw crypto::TypeError("backup is not a JSON object");
    const auto magic = outer.find("magic");
    if (magic == outer.end() || !magic->is_string() || magic->get_ref<const std::string&>() != kMagic) {
        throw StateError(QStringLiteral("Invalid backup magic"));
    }
    const auto version = outer.find("version");
    // The integer test also accepts the unsigned kind the parser gives for 1. A version written as
    // 1.0 is a float and one written as "1" is a text, and both are refused.
    if (version == outer.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1) {
        throw StateError(QStringLiteral("Unsupported backup version"));
    }
    const auto payload = outer.find("payload");
    if (payload == outer.end() || !payload->is_object()) throw crypto::TypeError("backup payload is not an object");

    BackupEnvelope envelope{crypto::EncryptedPayload::fromJson(*payload), std::nullopt};
    // A missing vaultMeta leaves the field empty, while one that is present goes through
    // vaultMetaFromJson whatever its kind.
    if (const auto meta = outer.find("vaultMeta"); meta != outer.end()) envelope.vaultMeta = vaultMetaFromJson(*meta);
    return envelope;
}

// Decrypts the verifier and compares it with the known text. Only a failed authentication counts
// as a plain no; other exceptions reach the caller.
bool verifierOpens(const VaultMetaRecord& vaultMeta, crypto::ByteView key, const crypto::AesGcmBox& box) {
    try {
        const crypto::Bytes text = box.decrypt(key, vaultMeta.verifier, crypto::asBytes(crypto::kVerifierLabel));
        return std::string_view(reinterpret_cast<const char*>(text.data()), text.size()) == crypto::kVerifierText;
    } catch (const crypto::AuthenticationError&) {
        return false;
    }
}

BackupTables openBackupPayload(const crypto::EncryptedPayload& payload, crypto::ByteView key,
                               const crypto::AesGcmBox& box) {
    // The parser reads this buffer through a view, so it has to stay alive until parsing is done.
    // The resulting tree and rows hold their own copies of the text.
    const crypto::SecretBuffer plain = box.decryptSecret(key, payload, crypto::asBytes(crypto::kBackupLabel));
    const Json inner =
        parseJson(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()), "Invalid inner backup");
    if (!inner.is_object()) throw StateError(QStringLiteral("Invalid inner backup"));
    const auto magic = inner.find("magic");
    if (magic == inner.end() || !magic->is_string() || magic->get_ref<const std::string&>() != kMagic) {
        throw StateError(QStringLiteral("Invalid inner backup"));
    }
    const auto tables = inner.find("tables");
    if (tables == inner.end() || !tables->is_object()) throw crypto::TypeError("backup tables is not an object");

    BackupTables result;
    // Driven by the expected names and not by the file's: a table unknown to the list is ignored
    // and a missing one is refused, while an empty list is a valid table without rows.
    for (const QString& name : backupTableNames()) {
        // Inside this loop key is the table's name and hides the encryption key of the same name,
        // which is no longer needed after the decryption above.
        const std::string key = name.toStdString();
        const auto list = tables->find(key);
        if (list == tables->end() || !list->is_array()) {
            throw crypto::TypeError("backup table " + key + " is missing or not a list");
        }
        QList<DbRow> rows;
        rows.reserve(static_cast<qsizetype>(list->size()));
        for (const Json& object : *list) {
            if (!object.is_object()) throw crypto::TypeError("backup row of " + key + " is not an object");
            DbRow row;
            // Column names are taken as they stand in the file and are not compared with
            // restoreTables here.
            for (auto it = object.begin(); it != object.end(); ++it) {
                row.insert(QString::fromStdString(it.key()), cellValue(it.value(), key, it.key()));
            }
            rows.push_back(std::move(row));
        }
        result.insert(name, std::move(rows));
    }
    return result;
}

}  // namespace virel
