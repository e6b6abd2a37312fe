#include "app/core/errors/host_key_changed_exception.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"

namespace virel::test {
namespace {

// A server of the test's own, whose host key changes between connects on the same address.
class HostKeyTrustTest : public SshAdapterTest {
  protected:
    void SetUp() override {
        SshAdapterTest::SetUp();
        sshd = std::make_unique<PrivateSshd>(env);
    }
    void TearDown() override {
        sshd.reset();
        SshAdapterTest::TearDown();
    }

    // The fingerprint the changed-key error carries; fails the test when the connect does not fail that way.
    QString changedFingerprint(bool replace, const QString& approved = {}) {
        try {
            connectKeyUser(sshd->port(), replace, approved).client->close();
        } catch (const HostKeyChangedException& e) {
            EXPECT_TRUE(e.hasCode(QStringLiteral("host_key_changed")));
            EXPECT_EQ(e.message(), QStringLiteral("SSH 主机指纹已变更: ") + e.fingerprint());
            return e.fingerprint();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected error: " << errorText(e).toStdString();
            return {};
        }
        ADD_FAILURE() << "the connect should have failed with host_key_changed";
        return {};
    }

    QString trustedFingerprint() {
        const QList<SshHostKey> keys = storedHostKeys();
        return keys.size() == 1 ? keys[0].fingerprint : QStringLiteral("<%1 rows>").arg(keys.size());
    }

    std::unique_ptr<PrivateSshd> sshd;
};

TEST_F(HostKeyTrustTest, ANewKeyIsRefusedAndTheTrustedOneStays) {
    const QString first = sshd->startWithNewKey();
    connectKeyUser(sshd->port()).client->close();
    ASSERT_EQ(trustedFingerprint(), first);
    const SshHostKey before = storedHostKeys().value(0);

    const QString second = sshd->startWithNewKey();
    ASSERT_NE(second, first);
    EXPECT_EQ(changedFingerprint(false), second);
    ASSERT_EQ(storedHostKeys().size(), 1);
    EXPECT_EQ(storedHostKeys()[0], before);
    EXPECT_EQ(ownConnectionsTo(sshd->port()), 0);
}

TEST_F(HostKeyTrustTest, ReplacingWithTheApprovedKeyStoresIt) {
    const QString first = sshd->startWithNewKey();
    connectKeyUser(sshd->port()).client->close();
    const QString second = sshd->startWithNewKey();
    const QString shown = changedFingerprint(false);

    SshConnectionResult r = connectKeyUser(sshd->port(), true, shown);
    EXPECT_EQ(r.fingerprint, second);
    r.client->close();
    const QList<SshHostKey> keys = storedHostKeys();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0].fingerprint, second);
    EXPECT_EQ(keys[0].algorithm, QStringLiteral("ssh-ed25519"));
    EXPECT_EQ(keys[0].id, env.host + QStringLiteral(":") + QString::number(sshd->port()));

    // From now on the new key is simply known.
    connectKeyUser(sshd->port()).client->close();
    EXPECT_EQ(trustedFingerprint(), second);
}

TEST_F(HostKeyTrustTest, AReplaceThatMeetsYetAnotherKeyFailsAndKeepsTheOldKey) {
    const QString first = sshd->startWithNewKey();
    connectKeyUser(sshd->port()).client->close();
    sshd->startWithNewKey();
    const QString approved = changedFingerprint(false);

    // Between the question and the retry the server changed once more.
    const QString third = sshd->startWithNewKey();
    EXPECT_EQ(changedFingerprint(true, approved), third);
    EXPECT_EQ(trustedFingerprint(), first);
}

TEST_F(HostKeyTrustTest, AReplaceWhoseLoginFailsKeepsTheOldKey) {
    const QString first = sshd->startWithNewKey();
    connectKeyUser(sshd->port()).client->close();
    const QString second = sshd->startWithNewKey();
    try {
        await(adapter->connect(env.host, sshd->port(), true, passwordSecret(QStringLiteral("wrong")), env.passwordUser,
                               second))
            .client->close();
        FAIL() << "the login should fail";
    } catch (const VirelException& e) {
        EXPECT_TRUE(e.hasCode(QStringLiteral("ssh_auth_failed"))) << e.text().toStdString();
    }
    EXPECT_EQ(trustedFingerprint(), first);
}

TEST_F(HostKeyTrustTest, TheSameServerUnderTwoPortsKeepsTwoKeys) {
    sshd->startWithNewKey();
    connectKeyUser(sshd->port()).client->close();
    connectKeyUser(env.port).client->close();
    const QList<SshHostKey> keys = storedHostKeys();
    ASSERT_EQ(keys.size(), 2);
    EXPECT_NE(keys[0].port, keys[1].port);
}

}  // namespace
}  // namespace virel::test
