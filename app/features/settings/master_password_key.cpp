/*
 * Starts the key derivation on the pool from the record's parsed parameters, then wipes the
 * password before suspending, so that the coroutine doesn't keep the text while it waits for the
 * key.
 */
#include "app/features/settings/master_password_key.h"

#include "app/core/secrets/crypto_conversions.h"
#include "virel_crypto/src/kdf_params.h"

#include <qcoro/qcorofuture.h>

#include <nlohmann/json.hpp>

namespace virel {

QCoro::Task<SharedSecret> keyFromMasterPassword(VaultMetaRecord record, QString password) {
    crypto::KdfParams params =
        crypto::KdfParams::fromJson(nlohmann::ordered_json::parse(record.kdfParamsJson.toStdString()));
    QFuture<SharedSecret> deriving =
        unlockVaultOnPool(password, std::move(params), record.verifier, record.wrappedDataKey);
    wipeText(password);
    SharedSecret key = co_await deriving;
    co_return key;
}

}  // namespace virel
