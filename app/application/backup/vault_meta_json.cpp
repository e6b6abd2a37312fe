/*
 * Converts the vault row to JSON and back for storage outside the database. Writing trusts the
 * record and sets the four fields in a fixed order, which ordered_json keeps. Reading checks the
 * kind of each field before it is used, so that a malformed object ends in a typed error rather
 * than in a JSON library exception.
 */
#include "app/application/backup/vault_meta_json.h"

#include "virel_crypto/src/crypto_errors.h"

#include <limits>

namespace virel {
namespace {

// A missing key and a value of another kind fail alike. The result refers into the given object,
// which must outlive its use.
const nlohmann::ordered_json& requireObject(const nlohmann::ordered_json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) {
        throw crypto::TypeError(std::string("vault meta field ") + key + " is not an object");
    }
    return *it;
}

}  // namespace

nlohmann::ordered_json vaultMetaToJson(const VaultMetaRecord& record) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["kdfParamsJson"] = record.kdfParamsJson.toStdString();
    object["wrappedDataKey"] = record.wrappedDataKey.toJson();
    object["verifier"] = record.verifier.toJson();
    object["schemaVersion"] = record.schemaVersion;
    return object;
}

VaultMetaRecord vaultMetaFromJson(const nlohmann::ordered_json& object) {
    if (!object.is_object()) throw crypto::TypeError("vault meta is not an object");
    VaultMetaRecord record;
    const auto params = object.find("kdfParamsJson");
    if (params == object.end() || !params->is_string()) {
        throw crypto::TypeError("vault meta field kdfParamsJson is not a text");
    }
    record.kdfParamsJson = QString::fromStdString(params->get<std::string>());
    record.wrappedDataKey = crypto::EncryptedPayload::fromJson(requireObject(object, "wrappedDataKey"));
    record.verifier = crypto::EncryptedPayload::fromJson(requireObject(object, "verifier"));
    // The default stands when the field is absent; a field that is present must be a valid
    // integer.
    record.schemaVersion = 1;
    if (const auto version = object.find("schemaVersion"); version != object.end()) {
        // A number written as 1.0 is a floating-point value to the JSON library and is refused
        // here.
        if (!version->is_number_integer()) throw crypto::TypeError("vault meta field schemaVersion is not an integer");
        const auto value = version->get<std::int64_t>();
        // The range is checked on 64 bits before the narrowing: 2147483647 passes, 2147483648 is
        // refused. An unsigned value above the signed 64-bit range turns negative in the
        // conversion and is refused by the lower bound.
        if (value < 0 || value > std::numeric_limits<int>::max()) {
            throw crypto::TypeError("vault meta field schemaVersion is out of range");
        }
        record.schemaVersion = static_cast<int>(value);
    }
    return record;
}

}  // namespace virel
