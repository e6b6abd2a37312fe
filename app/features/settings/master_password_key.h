#pragma once

#include "app/application/vault/vault_crypto_jobs.h"
#include "app/domain/ports/vault_meta_record.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace virel {

// The data key of another vault (a backup's writer, the cloud's) from its vault row and master password: the
// row's KDF parameters, then the unwrap and verifier check on the CPU pool. A wrong password fails with the
// cipher's authentication error. The password's copy is wiped once the derivation has it.
QCoro::Task<SharedSecret> keyFromMasterPassword(VaultMetaRecord record, QString password);

}  // namespace virel
