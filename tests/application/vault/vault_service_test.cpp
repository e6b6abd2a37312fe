/*
 * Runs the vault service against a real database file and the real keyring, from creating a vault
 * through unlocking, sealing secrets and locking. The fixture opens one database and hands out
 * services over it; a second service stands for a later run of the program, since it shares the
 * stored row but starts locked with no failures counted. Services take the time from the fixture's
 * clock, which moves when a test moves it, so lock-out seconds can be compared exactly. Failures
 * are compared as text and log lines are counted, so the wording of both is part of what is
 * checked.
 */
#include "app/application/vault/vault_service.h"

#include "app/core/clipboard/secure_clipboard.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/database/virel_database.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/support/coro.h"
#include "tests/support/cpu_pool_hold.h"
#include "tests/support/log_history.h"
#include "tests/support/temp_app_support.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace virel {
namespace {

using namespace std::chrono_literals;

using test::kRight;
using test::kWrong;

// The text a failed task ends with, or "ok".
template <typename T>
QString outcome(QCoro::Task<T> task) {
    try {
        test::await(std::move(task));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("ok");
}

// Sees just what the call itself throws. An error stored in a returned future leaves "no
// exception", and an exception of another type passes through and fails the test.
template <typename F>
QString thrownAtCall(F&& call) {
    try {
        call();
    } catch (const VaultLockedException& e) {
        return e.text();
    }
    return QStringLiteral("no exception");
}

class VaultServiceTest : public test::AppSupportTest {
  protected:
    void SetUp() override {
        test::requireKeyring();
        // The assertion in requireKeyring returns from that function alone, so SetUp has to stop
        // itself before it opens a database without a keyring.
        if (HasFatalFailure()) return;
        // Virtual, so a derived fixture can choose its own delay: SetUp runs after construction,
        // when the override is in effect.
        db = store.open(sealDelay());
        service = makeService();
        // Tests count log lines, so the count starts after the setup's own.
        clearLogHistory();
    }
    void TearDown() override {
        SecureClipboard::clearPendingNow();
        // The service shares ownership of the database and reads the clock by reference, so it
        // goes before the database is disposed of and before the fixture's members end.
        service.reset();
        // Null when SetUp stopped early, as TearDown runs even then.
        if (db) test::await(db->dispose());
    }

    virtual std::chrono::milliseconds sealDelay() const { return 250ms; }

    // Each call gives a service with its own key and failure count over the same database. All of
    // them refer to the one clock, so moving it moves time for every service at once.
    std::shared_ptr<VaultService> makeService() { return test::makeVaultService(db, now); }

    QList<DbRow> metaRows() { return test::await(db->select(QStringLiteral("SELECT * FROM vault_meta"))); }

    test::TestVaultDatabase store{support.virelDir()};
    std::shared_ptr<VirelDatabase> db;
    std::shared_ptr<VaultService> service;
    VaultService::Clock::time_point now = test::kClockStart;
};

TEST_F(VaultServiceTest, CreateStoresVersionTwoAndLeavesTheVaultUnlocked) {
    EXPECT_FALSE(test::await(service->hasVault()));
    test::await(service->create(kRight));

    EXPECT_TRUE(service->isUnlocked());
    EXPECT_EQ(service->dataKey()->size(), 32u);
    EXPECT_TRUE(test::await(service->hasVault()));
    const auto rows = metaRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("id")).toInt(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("schema_version")).toInt(), 2);
    const auto kdf =
        nlohmann::ordered_json::parse(rows[0].value(QStringLiteral("kdf_params_json")).toString().toStdString());
    EXPECT_EQ(kdf["memory"], 65536);
    EXPECT_EQ(kdf["iterations"], 3);
    EXPECT_EQ(kdf["parallelism"], 4);
    EXPECT_EQ(kdf["algo"], "argon2id");
    EXPECT_EQ(test::countLogged(QStringLiteral("Vault created")), 1);

    // The stored key material opens with the password on a fresh service (a new run of the program).
    const auto key = service->dataKey();
    auto next = makeService();
    EXPECT_FALSE(next->isUnlocked());
    test::await(next->unlock(kRight));
    // The same key comes back from the stored row, so data encrypted before a restart stays
    // readable after it.
    EXPECT_TRUE(next->dataKey()->equals(key->view()));
    EXPECT_EQ(test::countLogged(QStringLiteral("Vault unlocked")), 1);
}

TEST_F(VaultServiceTest, CreateRefusesAnExistingVaultAndKeepsItsKeyMaterial) {
    test::await(service->create(kRight));
    const auto before = metaRows();

    auto other = makeService();
    // A different password, so that a create which overwrote the row would also make the unlock
    // with the first password below fail.
    EXPECT_EQ(outcome(other->create(QStringLiteral("Another-pass-99"))), QStringLiteral("Bad state: 保险库已存在"));
    EXPECT_FALSE(other->isUnlocked());
    EXPECT_EQ(metaRows(), before);
    test::await(other->unlock(kRight));
    EXPECT_TRUE(other->isUnlocked());
}

TEST_F(VaultServiceTest, TwoCreatesAtOnceStoreOneVault) {
    auto first = makeService();
    auto second = makeService();
    // Both pass the first check before either has derived its key.
    auto a = first->create(kRight);
    // A QCoro task starts running at the call, so both creates are under way before either is
    // awaited.
    auto b = second->create(QStringLiteral("Another-pass-99"));
    const QString ra = outcome(std::move(a));
    const QString rb = outcome(std::move(b));
    // Which of the two wins is left open; exactly one must succeed, and the other must get the
    // same refusal as a create that comes late.
    EXPECT_EQ(QStringList({ra, rb}).count(QStringLiteral("ok")), 1) << ra.toStdString() << " / " << rb.toStdString();
    EXPECT_EQ(QStringList({ra, rb}).count(QStringLiteral("Bad state: 保险库已存在")), 1);
    ASSERT_EQ(metaRows().size(), 1);
    // The stored vault is the winner's: it unlocks with the winner's password.
    auto reader = makeService();
    test::await(reader->unlock(ra == QStringLiteral("ok") ? kRight : QStringLiteral("Another-pass-99")));
    EXPECT_TRUE(reader->isUnlocked());
}

TEST_F(VaultServiceTest, CreateChecksThePasswordRulesAndStoresNothingOnFailure) {
    struct Row {
        QString password;
        QString text;
    };
    // One row for each rule: the first password mixes letters, digits and a symbol but has 9
    // characters, one too few; the second has 12 but all of them letters.
    const Row rows[] = {
        {QStringLiteral("Abc12345!"), QStringLiteral("VirelException(weak_password): 主密码至少 10 位")},
        {QStringLiteral("abcdefghijkl"),
         QStringLiteral("VirelException(weak_password): 主密码过弱：请至少包含两类字符（字母/数字/符号）")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(outcome(service->create(row.password)), row.text) << row.password.toStdString();
    }
    EXPECT_FALSE(service->isUnlocked());
    EXPECT_TRUE(metaRows().isEmpty());
}

TEST_F(VaultServiceTest, WrongPasswordsAreThrottledFromTheFifthOn) {
    test::await(service->create(kRight));
    auto svc = makeService();  // a new run: locked, no failures yet

    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(outcome(svc->unlock(kWrong)), QStringLiteral("VirelException(auth_failed): 主密码错误或保险库损坏"))
            << "attempt " << i;
    }
    // The fifth failure still counts as a failed attempt, and it starts the lock-out in the same
    // step.
    EXPECT_EQ(outcome(svc->unlock(kWrong)),
              QStringLiteral("VirelException(unlock_throttled): 主密码错误。已锁定 4 秒"));
    // During the lock-out even the right password is refused, and the refusal is not a failure.
    EXPECT_EQ(outcome(svc->unlock(kRight)),
              QStringLiteral("VirelException(unlock_throttled): Bad state: 尝试过多，请 4 秒后再试"));
    now += 3900ms;
    // 100 ms of the 4 s are left. The message rounds up to 1 second, so it never tells the user to
    // retry in 0 seconds here.
    EXPECT_EQ(outcome(svc->unlock(kWrong)),
              QStringLiteral("VirelException(unlock_throttled): Bad state: 尝试过多，请 1 秒后再试"));
    // 3900 + 101 = 4001 ms since the fifth failure, just past the lock-out.
    now += 101ms;
    // The sixth failure (the refusals did not count) locks for 8 s at once.
    EXPECT_EQ(outcome(svc->unlock(kWrong)),
              QStringLiteral("VirelException(unlock_throttled): 主密码错误。已锁定 8 秒"));
    EXPECT_FALSE(svc->isUnlocked());

    int failures = 0;
    for (const LogEntry& e : logHistory()) {
        // The typed password must not reach the log through the message, the error or the stack.
        EXPECT_FALSE(e.message.contains(kWrong) || e.error.contains(kWrong) || e.stack.contains(kWrong));
        if (e.message == QStringLiteral("Vault unlock failed")) {
            ++failures;
            EXPECT_EQ(e.level, LogLevel::error);
            EXPECT_EQ(e.error, QStringLiteral("AES-GCM authentication failed"));
            EXPECT_FALSE(e.stack.isEmpty());
        }
    }
    // Four plain failures, the fifth and the sixth. The two attempts refused during the lock-out
    // log no failure.
    EXPECT_EQ(failures, 6);

    now += 8s + 1ms;
    test::await(svc->unlock(kRight));
    EXPECT_TRUE(svc->isUnlocked());
}

TEST_F(VaultServiceTest, ASuccessRestartsTheCount) {
    test::await(service->create(kRight));
    auto svc = makeService();
    for (int i = 0; i < 3; ++i) outcome(svc->unlock(kWrong));
    test::await(svc->unlock(kRight));
    // Three failures came before the success. Had they been kept, the second attempt here would be
    // the fifth failure and report a lock-out.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(outcome(svc->unlock(kWrong)), QStringLiteral("VirelException(auth_failed): 主密码错误或保险库损坏"))
            << "attempt " << i;
    }
}

TEST_F(VaultServiceTest, UnlockWithoutAVaultFailsWithNoVaultAndIsNotCounted) {
    // Six attempts, one more than it takes to be locked out: if these counted, the fifth would
    // already give another text.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(outcome(service->unlock(kRight)), QStringLiteral("VirelException(no_vault): 保险库不存在"));
    }
    EXPECT_EQ(test::countLogged(QStringLiteral("Vault unlock failed")), 0);
}

TEST_F(VaultServiceTest, DamagedKdfParametersCountAsAFailedAttempt) {
    test::await(service->create(kRight));
    // The row stays, so the vault still exists, and the password used below is the right one: the
    // unreadable parameters alone cause the failure.
    test::await(db->execute(QStringLiteral("UPDATE vault_meta SET kdf_params_json = ? WHERE id = 1"),
                            {QStringLiteral("{not json")}));
    auto svc = makeService();
    EXPECT_EQ(outcome(svc->unlock(kRight)), QStringLiteral("VirelException(auth_failed): 主密码错误或保险库损坏"));
    EXPECT_EQ(test::countLogged(QStringLiteral("Vault unlock failed")), 1);
}

TEST_F(VaultServiceTest, TheEventLoopRunsWhileTheKeyIsDerived) {
    test::await(service->create(kRight));
    auto svc = makeService();
    // With every pool thread held, the derivation waits in the pool's queue, and the unlock with it, for as
    // long as the test likes: the event loop turns meanwhile. A derivation on the UI thread would never reach
    // the queue, and would finish the unlock with the pool held.
    test::CpuPoolHold hold;
    ASSERT_TRUE(hold.isHolding());
    QCoro::Task<void> unlocking = svc->unlock(kRight);
    // Proves that the derivation has reached the queue before the event loop is watched.
    ASSERT_TRUE(test::CpuPoolHold::waitForQueued(1));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    // With an interval of 0 the timer fires whenever the event loop turns, so the ticks show that
    // it keeps turning.
    timer.start(0);
    ASSERT_TRUE(test::waitUntil([&] { return ticks >= 3; }));
    timer.stop();
    EXPECT_FALSE(unlocking.isReady());
    EXPECT_FALSE(svc->isUnlocked());
    // Must come before the await: while the pool is held the derivation cannot start, and the
    // unlock would never finish.
    hold.release();
    test::await(std::move(unlocking));
    EXPECT_TRUE(svc->isUnlocked());
}

TEST_F(VaultServiceTest, SecretsNeedAnUnlockedVaultAndRoundTrip) {
    const QString locked = QStringLiteral("VirelException(vault_locked): Vault is locked");
    EXPECT_EQ(thrownAtCall([&] { service->dataKey(); }), locked);
    EXPECT_EQ(thrownAtCall([&] { (void)service->encryptSecret(QStringLiteral("pw")); }), locked);
    EXPECT_EQ(thrownAtCall([&] { (void)service->decryptSecret(QStringLiteral("x")); }), locked);

    test::await(service->create(kRight));
    const QString secret = QStringLiteral("p@ss wörd 密码");
    const QString sealed = service->encryptSecret(secret).result();
    EXPECT_FALSE(sealed.contains(secret));
    EXPECT_EQ(service->decryptSecret(sealed).result(), secret);
    // Decoding errors arrive through the future, not at the call.
    QFuture<QString> bad = service->decryptSecret(QStringLiteral("not base64!"));
    // Waiting on a QFuture rethrows the exception stored in it.
    EXPECT_THROW(bad.waitForFinished(), std::exception);

    test::await(service->lock());
    EXPECT_EQ(thrownAtCall([&] { (void)service->decryptSecret(sealed); }), locked);
}

TEST_F(VaultServiceTest, LockForgetsTheKeyAndClearsTheClipboardSecret) {
    test::await(service->create(kRight));
    // A weak reference, so the test itself does not keep the key alive; the shared pointer
    // returned here ends with the statement.
    std::weak_ptr<const crypto::SecretBuffer> held = service->dataKey();
    test::await(SecureClipboard::copyWithTtl(QStringLiteral("copied-secret")));
    clearLogHistory();

    test::await(service->lock());
    EXPECT_FALSE(service->isUnlocked());
    EXPECT_TRUE(held.expired());  // the service held the only reference: the buffer is wiped and freed
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(test::countLogged(QStringLiteral("Vault locked")), 1);

    // Locking a locked vault only clears the clipboard and logs.
    QGuiApplication::clipboard()->setText(QStringLiteral("user text"));
    test::await(service->lock());
    // The copied secret went with the first lock; text the user has put there since is left alone.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("user text"));
}

TEST_F(VaultServiceTest, ABorrowedKeyIsWipedWhenTheBorrowerLetsGo) {
    test::await(service->create(kRight));
    auto borrowed = service->dataKey();
    std::weak_ptr<const crypto::SecretBuffer> held = borrowed;
    test::await(service->lock());
    EXPECT_FALSE(service->isUnlocked());
    EXPECT_FALSE(held.expired());  // the borrower's operation may still be reading it
    // The last reference: the service gave up its own at the lock.
    borrowed.reset();
    EXPECT_TRUE(held.expired());
}

// Commits are sealed after a long delay here, so only the lock's own seal can have put the vault on disk.
class VaultServiceSealTest : public VaultServiceTest {
  protected:
    std::chrono::milliseconds sealDelay() const override { return 600s; }
};

TEST_F(VaultServiceSealTest, LockSealsWhatWasCommittedWhileUnlocked) {
    test::await(service->create(kRight));
    // The commit made by create is still waiting for its seal. Without this check, the one after
    // the lock could pass on a seal made earlier.
    EXPECT_FALSE(db->sealScheduler().isUpToDate());
    test::await(service->lock());
    EXPECT_TRUE(db->sealScheduler().isUpToDate());
    EXPECT_TRUE(QFileInfo::exists(store.directory() + QStringLiteral("/virel.db.sealed")));
}

}  // namespace
}  // namespace virel
