#include "app/application/vault/vault_crypto_jobs.h"
#include "tests/support/coro.h"
#include "virel_crypto/src/crypto_errors.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(VaultCryptoJobs, CreateAndUnlockRunOffTheUiThreadAndErrorsArriveUnchanged) {
    // The UI thread keeps serving its event loop while Argon2id runs.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);

    const QString password = QStringLiteral("Correct-Horse-42 主");
    const auto vault = test::await(createVaultOnPool(password));
    EXPECT_GT(ticks, 0);
    ASSERT_TRUE(vault);

    const SharedSecret key =
        test::await(unlockVaultOnPool(password, vault->params, vault->verifier, vault->wrappedDataKey));
    EXPECT_TRUE(key->equals(vault->dataKey));

    EXPECT_THROW(
        test::await(unlockVaultOnPool(QStringLiteral("wrong"), vault->params, vault->verifier, vault->wrappedDataKey)),
        crypto::AuthenticationError);

    const SharedSecret kek = test::await(deriveKeyOnPool(vault->params, password));
    EXPECT_EQ(kek->size(), 32u);
}

}  // namespace
}  // namespace virel
