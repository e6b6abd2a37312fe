/*
 * Checks connecting to a real SSH server: which endpoints are rejected, how host keys are
 * remembered, and which error code each refused credential gives. Tables of cases go through a
 * helper that reduces a connect to a code, with an empty string for success, while tests that look
 * at the connection itself keep the result object. Host keys stored by one connect are seen by the
 * next within a test. Several tests count open connections to the server to show that failed,
 * cancelled and dropped connects leave none behind.
 */
#include "app/core/errors/host_key_changed_exception.h"
#include "app/core/logging/virel_logger.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"
#include "tests/support/log_history.h"

namespace virel::test {
namespace {

// The code of the error a connect fails with, or "" when it succeeds.
QString connectError(SshSftpAdapter& adapter, const QString& host, int port, const DecryptedSecret& secret,
                     const QString& user, QString* message = nullptr) {
    try {
        SshConnectionResult r = await(adapter.connect(host, port, false, secret, user));
        // Closed at once, so that a successful attempt leaves no connection behind for later
        // attempts in the same test.
        r.client->close();
    } catch (const VirelException& e) {
        if (message) *message = e.message();
        // An exception without a code gives "null", which keeps it apart from the empty string
        // that means success.
        return e.code().value_or(QStringLiteral("null"));
    } catch (const std::exception& e) {
        if (message) *message = errorText(e);
        // Marks an exception that is not a VirelException. No test expects this value, so such an
        // error fails the comparison, with its text in the message.
        return QStringLiteral("foreign");
    }
    return {};
}

class SshConnectTest : public SshAdapterTest {};

TEST_F(SshConnectTest, BadEndpointsOpenNothing) {
    // Ports 0, -1 and 65536 lie just outside 1 to 65535. A host of spaces only has to be treated
    // like an empty one.
    const struct {
        QString host;
        int port;
    } rows[] = {{QStringLiteral("127.0.0.1"), 0},
                {QStringLiteral("127.0.0.1"), 65536},
                {QStringLiteral("   "), 22},
                {QString(), 22},
                {QStringLiteral("127.0.0.1"), -1}};
    for (const auto& r : rows) {
        QString message;
        EXPECT_EQ(connectError(*adapter, r.host, r.port, passwordSecret(env.password), env.passwordUser, &message),
                  QStringLiteral("bad_endpoint"))
            << r.host.toStdString() << ":" << r.port;
        EXPECT_EQ(message, QStringLiteral("主机或端口无效"));
    }
    // No host key was saved, so none of these attempts got as far as trusting a server.
    EXPECT_TRUE(storedHostKeys().isEmpty());
    // The edges of the range pass the check and fail only at the connection.
    const int unused = freeLoopbackPort();
    EXPECT_EQ(connectError(*adapter, env.host, unused, passwordSecret(env.password), env.passwordUser),
              QStringLiteral("ssh_connect_failed"));
}

TEST_F(SshConnectTest, FirstConnectStoresTheHostKeyAndASecondChangesNothing) {
    clearLogHistory();
    SshConnectionResult first = connectKeyUser();
    // The expected value comes from the server's public key file and not from the adapter, so the
    // two are worked out independently.
    const QString expected = keygenFingerprint(env.hostKeyPub);
    EXPECT_EQ(first.fingerprint, expected);
    first.client->close();

    QList<SshHostKey> keys = storedHostKeys();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0].id, env.host + QStringLiteral(":") + QString::number(env.port));
    EXPECT_EQ(keys[0].host, env.host);
    EXPECT_EQ(keys[0].port, env.port);
    EXPECT_EQ(keys[0].fingerprint, expected);
    EXPECT_EQ(keys[0].algorithm, QStringLiteral("ssh-ed25519"));
    ASSERT_TRUE(keys[0].firstSeen);

    // Kept as text before the list is read again below. An unchanged time shows that the second
    // connect did not rewrite the entry.
    const QString seenAt = keys[0].firstSeen->toIso8601();
    SshConnectionResult second = connectKeyUser();
    EXPECT_EQ(second.fingerprint, expected);
    second.client->close();
    keys = storedHostKeys();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0].firstSeen->toIso8601(), seenAt);

    EXPECT_GE(countLogged(QStringLiteral("SSH connecting %1@%2:%3").arg(env.keyUser, env.host).arg(env.port)), 1);
}

TEST_F(SshConnectTest, TrustIsKeyedByHostTextAndPort) {
    // The same server under another name is another entry.
    connectKeyUser().client->close();
    // The key is looked up by the host text as given, not by the address it resolves to, so
    // "localhost" counts as a first contact even though this server's key is already stored.
    SshConnectionResult viaName =
        await(adapter->connect(QStringLiteral("localhost"), env.port, false, keySecret(env.keyFile), env.keyUser));
    viaName.client->close();
    const QList<SshHostKey> keys = storedHostKeys();
    ASSERT_EQ(keys.size(), 2);
    // Equal fingerprints prove that both entries belong to one server, whichever order the list
    // comes in.
    EXPECT_EQ(keys[0].fingerprint, keys[1].fingerprint);
}

TEST_F(SshConnectTest, EveryKeyFormatAndThePasswordAuthenticate) {
    const struct {
        const char* file;
        bool passphrase;
    } keys[] = {{"id_ed25519", false}, {"id_ed25519_pass", true}, {"id_rsa_pem_pass", true}, {"id_rsa_pkcs8", false}};
    for (const auto& k : keys) {
        const QString file = env.keyDir + QLatin1Char('/') + QLatin1String(k.file);
        // A key without a passphrase is passed as "none given", which is distinct from an empty
        // passphrase.
        const auto secret = keySecret(file, k.passphrase ? std::optional<QString>(env.keyPassphrase) : std::nullopt);
        EXPECT_EQ(connectError(*adapter, env.host, env.port, secret, env.keyUser), QString()) << k.file;
    }
    EXPECT_EQ(connectError(*adapter, env.host, env.port, passwordSecret(env.password), env.passwordUser), QString());
    // A text holding a key the server does not know and then one it does: each key is offered in turn.
    const QString unknownKey = tmp.filePath(QStringLiteral("other"));
    // The empty text after -N asks for a key without a passphrase, so ssh-keygen does not stop to
    // prompt for one.
    runProgram(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                              QStringLiteral("-N"), QString(), QStringLiteral("-f"), unknownKey});
    // The unknown key comes first, so success means that its refusal did not end the login.
    // ssh-keygen ends a key file with a newline, which keeps the second key's header on a line of
    // its own.
    DecryptedSecret both{CredentialKind::privateKey,
                         QString::fromUtf8(readFileBytes(unknownKey) + readFileBytes(env.keyFile)), std::nullopt};
    EXPECT_EQ(connectError(*adapter, env.host, env.port, both, env.keyUser), QString());
}

TEST_F(SshConnectTest, RefusedCredentialsFailClearly) {
    const QString dir = env.keyDir + QLatin1Char('/');
    // The codes separate a key that cannot be read locally (wrong or missing passphrase, unusable
    // format, not a key) from a login that is refused. A token is neither key nor password and
    // counts as a refused login.
    const struct {
        const char* what;
        DecryptedSecret secret;
        QString user;
        const char* code;
    } rows[] = {
        {"wrong password", passwordSecret(QStringLiteral("wrong")), env.passwordUser, "ssh_auth_failed"},
        {"password of a key-only user", passwordSecret(env.password), env.keyUser, "ssh_auth_failed"},
        {"wrong passphrase (OpenSSH)", keySecret(dir + "id_ed25519_pass", QStringLiteral("wrong")), env.keyUser,
         "ssh_key_passphrase"},
        {"missing passphrase (OpenSSH)", keySecret(dir + "id_ed25519_pass"), env.keyUser, "ssh_key_passphrase"},
        {"wrong passphrase (PEM)", keySecret(dir + "id_rsa_pem_pass", QStringLiteral("wrong")), env.keyUser,
         "ssh_key_passphrase"},
        {"missing passphrase (PEM)", keySecret(dir + "id_rsa_pem_pass"), env.keyUser, "ssh_key_passphrase"},
        {"unusable encrypted PKCS#8 ed25519", keySecret(dir + "id_ed25519_pkcs8_enc", env.keyPassphrase), env.keyUser,
         "ssh_key_unusable"},
        {"not a key",
         {CredentialKind::privateKey, QStringLiteral("hello"), std::nullopt},
         env.keyUser,
         "ssh_key_invalid"},
        {"key the server does not know", keySecret(dir + "id_ed25519"), env.passwordUser, "ssh_auth_failed"},
        {"token: neither key nor password",
         {CredentialKind::token, QStringLiteral("t0k"), std::nullopt},
         env.keyUser,
         "ssh_auth_failed"},
    };
    for (const auto& r : rows) {
        QString message;
        EXPECT_EQ(connectError(*adapter, env.host, env.port, r.secret, r.user, &message), QLatin1String(r.code))
            << r.what << ": " << message.toStdString();
        // The user needs some text to read, so a code without a message is not enough.
        EXPECT_FALSE(message.isEmpty()) << r.what;
    }
    // The key reader never asks on the terminal; nothing hangs (the test's own time limit would show it).
    EXPECT_EQ(ownConnectionsTo(env.port), 0);
}

TEST_F(SshConnectTest, APasswordIsAlsoGivenAtKeyboardInteractivePrompts) {
    // A server that checks passwords through PAM and offers only keyboard-interactive login.
    PrivateSshd sshd(env);
    // With plain password login switched off, the password can only succeed by being given as the
    // answer to a prompt.
    sshd.startWithNewKey({QStringLiteral("UsePAM=yes"), QStringLiteral("PasswordAuthentication=no"),
                          QStringLiteral("KbdInteractiveAuthentication=yes")});
    QString message;
    EXPECT_EQ(connectError(*adapter, env.host, sshd.port(), passwordSecret(env.password), env.passwordUser, &message),
              QString())
        << message.toStdString();
    // The wrong password shows that this server really checks the answer and does not let everyone
    // in.
    EXPECT_EQ(connectError(*adapter, env.host, sshd.port(), passwordSecret(QStringLiteral("wrong")), env.passwordUser),
              QStringLiteral("ssh_auth_failed"));
}

TEST_F(SshConnectTest, AConnectWhoseCallerHasGoneIsClosed) {
    auto abandoned = std::make_shared<CancelSource>();
    auto running = adapter->connect(env.host, env.port, false, keySecret(env.keyFile), env.keyUser, {}, abandoned);
    // Cancelled before the result is awaited, so the caller is gone before it could have taken
    // over a connection.
    abandoned->cancel();
    try {
        await(std::move(running));
        // Without this line a connect that ignored the cancel would pass the test unnoticed.
        FAIL() << "the connect should fail";
    } catch (const VirelException& e) {
        EXPECT_TRUE(e.hasCode(QStringLiteral("cancelled"))) << e.text().toStdString();
    }
    // Polled, because the connection may still be closing when the exception arrives.
    EXPECT_TRUE(waitUntil([&] { return ownConnectionsTo(env.port) == 0; }, 30000));
}

TEST_F(SshConnectTest, DroppingTheLastReferenceClosesTheConnection) {
    {
        // The result is the only owner here and close() is not called, so leaving the scope has to
        // close the connection.
        SshConnectionResult r = connectKeyUser();
        // Seeing exactly one connection first gives the later count of zero its meaning.
        EXPECT_EQ(ownConnectionsTo(env.port), 1);
    }
    EXPECT_TRUE(waitUntil([&] { return ownConnectionsTo(env.port) == 0; }, 30000));
}

}  // namespace
}  // namespace virel::test
