#include "app/application/vault/vault_crypto_jobs.h"
#include "tests/support/coro.h"
#include "tests/support/cpu_pool_hold.h"
#include "virel_crypto/src/crypto_errors.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(VaultCryptoJobs, CreateAndUnlockRunOffTheUiThreadAndErrorsArriveUnchanged) {
    const QString password = QStringLiteral("Correct-Horse-42 主");
    // With every pool thread held, the creation waits in the pool's queue: the call has returned without
    // running it, and the UI thread's event loop turns while it waits.
    test::CpuPoolHold hold;
    ASSERT_TRUE(hold.isHolding());
    QFuture<std::shared_ptr<crypto::VaultBootstrap>> creating = createVaultOnPool(password);
    ASSERT_TRUE(test::CpuPoolHold::waitForQueued(1));
    bool servedWhileWaiting = false;
    QTimer::singleShot(0, [&] { servedWhileWaiting = !creating.isFinished(); });
    ASSERT_TRUE(test::waitUntil([&] { return servedWhileWaiting; }));
    hold.release();
    const auto vault = test::await(creating);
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
