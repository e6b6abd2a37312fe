/*
 * Checks how a vault is created and unlocked. The password and the stored parameters give a key
 * that unwraps the data key, and the data key then opens a verifier whose text must match. The
 * tests share one vault built before the first of them runs, and replace one input of unlock at a
 * time to see which stage refuses it: "Auth" means a decryption failed, "State" that the decrypted
 * verifier held the wrong text.
 */
#include "virel_crypto/src/vault_key.h"
#include "tests/virel_crypto/test_bytes.h"
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/kdf.h"
#include "virel_crypto/src/vault_labels.h"

#include <gtest/gtest.h>

namespace virel::crypto {
namespace {

using test::failureOf;

// One vault for the whole suite: each creation costs a full 64 MiB Argon2id run.
class VaultKeyServiceTest : public ::testing::Test {
  protected:
    // The tests read this vault without changing it, so their order does not matter; a test that
    // needs another vault or verifier makes its own.
    static void SetUpTestSuite() { vault_ = new VaultBootstrap(VaultKeyService().createVault(kPassword)); }
    static void TearDownTestSuite() {
        delete vault_;
        vault_ = nullptr;
    }
    // The last character lies outside ASCII and takes three bytes in UTF-8, so the derivation is
    // also fed more than plain letters.
    static constexpr const char* kPassword = "Correct-Horse-42 主";
    static VaultBootstrap* vault_;
    VaultKeyService service_;
    AesGcmBox box_;
};
VaultBootstrap* VaultKeyServiceTest::vault_ = nullptr;

TEST_F(VaultKeyServiceTest, CreatesWithTheVaultParametersAndUnlocksWithTheSamePassword) {
    const VaultBootstrap& v = *vault_;
    EXPECT_EQ(v.params.memory, 65536u);
    EXPECT_EQ(v.params.iterations, 3u);
    EXPECT_EQ(v.params.parallelism, 4u);
    EXPECT_EQ(v.params.hashLength, 32u);
    EXPECT_EQ(v.params.salt.size(), 16u);
    EXPECT_EQ(v.dataKey.size(), 32u);

    // Through the stored forms, as the vault service keeps them.
    const KdfParams params = KdfParams::fromJson(nlohmann::ordered_json::parse(v.params.toJson().dump()));
    const EncryptedPayload wrapped = EncryptedPayload::decode(v.wrappedDataKey.encode());
    const EncryptedPayload verifier = EncryptedPayload::decode(v.verifier.encode());
    const SecretBuffer key = service_.unlock(kPassword, params, verifier, wrapped);
    EXPECT_TRUE(key.equals(v.dataKey));

    // The parts are bound to their roles by their labels.
    const SecretBuffer kek = VirelKdf().deriveKey(v.params, kPassword);
    EXPECT_TRUE(box_.decryptSecret(kek, v.wrappedDataKey, asBytes(kVaultKeyLabel)).equals(v.dataKey));
    EXPECT_EQ(box_.decrypt(v.dataKey, v.verifier, asBytes(kVerifierLabel)), toBytes(kVerifierText));
    // The same key without the label must fail, which shows that the label is authenticated.
    EXPECT_EQ(failureOf([&] { box_.decrypt(v.dataKey, v.verifier); }), "Auth");
}

TEST_F(VaultKeyServiceTest, AWrongPasswordFailsAtTheKeyUnwrapNotAtTheVerifier) {
    const VaultBootstrap& v = *vault_;
    // One changed digit derives a different key, so the wrapped data key does not authenticate.
    // The empty password below takes the same way and is not reported as a bad argument.
    EXPECT_EQ(failureOf([&] { service_.unlock("Correct-Horse-43 主", v.params, v.verifier, v.wrappedDataKey); }),
              "Auth");
    EXPECT_EQ(failureOf([&] { service_.unlock("", v.params, v.verifier, v.wrappedDataKey); }), "Auth");
}

TEST_F(VaultKeyServiceTest, TheVerifierMustHoldTheVerifierTextUnderTheDataKey) {
    const VaultBootstrap& v = *vault_;
    // Right key and right label, so this verifier decrypts; only the comparison of its text can
    // refuse it, hence "State" and not "Auth".
    const EncryptedPayload otherText = box_.encrypt(v.dataKey, toBytes("virel-no"), asBytes(kVerifierLabel));
    EXPECT_EQ(failureOf([&] { service_.unlock(kPassword, v.params, otherText, v.wrappedDataKey); }),
              "State: Vault verifier mismatch");

    // Here the text and label are right but the key is not the vault's, so decryption fails before
    // any text is compared.
    const SecretBuffer otherKey = SecretBuffer::random(32);
    const EncryptedPayload otherKeyVerifier = box_.encrypt(otherKey, toBytes(kVerifierText), asBytes(kVerifierLabel));
    EXPECT_EQ(failureOf([&] { service_.unlock(kPassword, v.params, otherKeyVerifier, v.wrappedDataKey); }), "Auth");

    // Right key and text, but encrypted without the label that unlock expects.
    const EncryptedPayload unlabelled = box_.encrypt(v.dataKey, toBytes(kVerifierText));
    EXPECT_EQ(failureOf([&] { service_.unlock(kPassword, v.params, unlabelled, v.wrappedDataKey); }), "Auth");
}

TEST_F(VaultKeyServiceTest, EveryVaultGetsItsOwnSaltAndDataKey) {
    // The password is the same as the shared vault's, so the differences can come only from fresh
    // random values.
    const VaultBootstrap other = service_.createVault(kPassword);
    EXPECT_NE(other.params.salt, vault_->params.salt);
    EXPECT_FALSE(other.dataKey.equals(vault_->dataKey));
}

}  // namespace
}  // namespace virel::crypto
