/*
 * Opens real connections to two servers, one with TLS and one without, and checks what connect
 * does with each. Most results are confirmed from outside the adapter: the server is asked whether
 * the session is encrypted and who is logged in, and the log is searched for the line that admits
 * a plaintext connection. The tests cover the plaintext fallback, the wording of each failure, a
 * stray root certificate in the home directory, credentials that look like connection options, and
 * a second connect on the same adapter. The log history has to be cleared before the connect whose
 * lines are counted.
 */
#include "app/data/adapters/postgres/postgres_error.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/support/coro.h"
#include "tests/support/log_history.h"
#include "tests/support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace virel::test {
namespace {

// The first line of the message for a failed TLS connection. It is compared exactly, so a change
// to the adapter's wording must be made here too.
const QString kTlsFailed = QStringLiteral("PostgreSQL TLS 连接失败。可在设置中开启「允许数据库明文 TLS 回退」后重试。");

// Asks the server about this very session, which makes it independent of the adapter's own
// usesTls. A missing row throws, since returning false would look like a plaintext connection.
bool sessionUsesTls(PostgresAdapter& a) {
    const VirelQueryResult r =
        await(a.query(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), std::nullopt, 10));
    if (r.rows.size() != 1) throw std::runtime_error("no pg_stat_ssl row");
    return r.rows[0][0].toBool();
}

// The first cell as text. An empty result gives an empty string, because value falls back to a
// default where an index would run past the end.
QString scalar(PostgresAdapter& a, const QString& sql) {
    const VirelQueryResult r = await(a.query(sql, std::nullopt, 10));
    return r.rows.value(0).value(0).toString();
}

class PgOpenTest : public PostgresAdapterTest {};

TEST_F(PgOpenTest, TlsIsRequiredAndUsed) {
    // Cleared so that the counts below cover this connect alone.
    clearLogHistory();
    PostgresAdapter a;
    await(a.connect(false, server.database, server.host, server.password, server.port, server.user));
    EXPECT_TRUE(sessionUsesTls(a));
    EXPECT_TRUE(a.usesTls());
    EXPECT_EQ(scalar(a, QStringLiteral("SHOW client_encoding")), QStringLiteral("UTF8"));
    // The line names user, host, port and database, and the password is not part of it.
    EXPECT_EQ(countLogged(QStringLiteral("PostgreSQL connecting %1@%2:%3/%4")
                              .arg(server.user, server.host)
                              .arg(server.port)
                              .arg(server.database)),
              1);
    EXPECT_EQ(countLogged(QStringLiteral("PostgreSQL connected WITHOUT TLS (explicit insecure fallback)")), 0);
    await(a.close());
    // Closing resets the TLS state, and a ping on the closed adapter answers false instead of
    // throwing.
    EXPECT_FALSE(a.usesTls());
    EXPECT_FALSE(await(a.ping(true)));
}

TEST_F(PgOpenTest, PlaintextOnlyWithTheFallbackAndThenSaidSo) {
    const PgServer plain = PgServer::plain();
    PostgresAdapter refused;
    try {
        await(refused.connect(false, plain.database, plain.host, plain.password, plain.port, plain.user));
        FAIL() << "connected without TLS although the fallback was off";
    } catch (const StateError& e) {
        // The fixed advice, a line feed, then the client's own words for the cause.
        ASSERT_TRUE(e.message().startsWith(kTlsFailed + QLatin1Char('\n'))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("SSL"))) << e.message().toStdString();
    }
    // The failed connect must not leave a usable session behind.
    EXPECT_FALSE(await(refused.ping(true)));

    clearLogHistory();
    PostgresAdapter allowed;
    // Same server and same login as the refused attempt; only the first argument differs. The
    // server confirms that the session is plaintext, and the log says so once.
    await(allowed.connect(true, plain.database, plain.host, plain.password, plain.port, plain.user));
    EXPECT_FALSE(sessionUsesTls(allowed));
    EXPECT_EQ(countLogged(QStringLiteral("PostgreSQL connected WITHOUT TLS (explicit insecure fallback)")), 1);
    await(allowed.close());

    // A server that speaks TLS is never left for plaintext when TLS works.
    clearLogHistory();
    PostgresAdapter secure;
    await(secure.connect(true, server.database, server.host, server.password, server.port, server.user));
    EXPECT_TRUE(sessionUsesTls(secure));
    EXPECT_EQ(countLogged(QStringLiteral("PostgreSQL connected WITHOUT TLS (explicit insecure fallback)")), 0);
    await(secure.close());
}

// Each way a connect fails keeps its own words; only a server without TLS gets the TLS sentence. A refused login
// is never retried in plaintext, even with the fallback allowed: the password would go again without TLS.
TEST_F(PgOpenTest, OnlyAFailureOfTlsItselfGetsTheTlsSentence) {
    const PgServer plain = PgServer::plain();
    // A port nobody listens on: the server stopped.
    QTcpServer probe;
    // With no port given, the system picks a free one. Closing the probe after noting the number
    // leaves a port that refuses connections.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int stopped = probe.serverPort();
    probe.close();
    struct Case {
        const char* name;
        PgServer target;
        QString user;
        QString password;
        QString database;
        const char* cause;  // in the text
        bool tlsSentence;
        // With the fallback allowed: "" connects in plaintext; null fails as without it.
        const char* fallbackCause = nullptr;
    };
    // For the fourth row, the first round expects SSL and the TLS sentence in the error, and the
    // second expects a plaintext connection. The fifth gets through to the plaintext login in the
    // second round and fails there on the password. Rows without a last value must fail the same
    // way in both rounds.
    const std::vector<Case> cases = {
        {"wrong password", server, server.user, "wrong", server.database, "password authentication failed", false},
        {"wrong user", server, "nobody_here", server.password, server.database, "nobody_here", false},
        {"unknown database", server, server.user, server.password, "no_such_db", "no_such_db", false},
        {"server without TLS", plain, plain.user, plain.password, plain.database, "SSL", true, ""},
        // The plaintext attempt's own failure arrives unchanged.
        {"server without TLS, wrong password", plain, plain.user, "wrong", plain.database, "SSL", true,
         "password authentication failed"},
        {"stopped server", PgServer{server.host, stopped, server.user, server.password, server.database}, server.user,
         server.password, server.database, "Connection refused", false},
    };
    for (const Case& c : cases) {
        for (const bool fallback : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fallback ? ", fallback allowed" : ""));
            clearLogHistory();
            PostgresAdapter a;
            QString text;
            try {
                await(a.connect(fallback, c.database, c.target.host, c.password, c.target.port, c.user));
            } catch (const std::exception& e) {
                // The text stays empty when connect succeeds. A case that should fail but connects
                // is therefore caught below, where the text must contain the cause.
                text = errorText(e);
            }
            // The pointer is tested before it is read, as null and the empty string mean different
            // things here.
            if (fallback && c.fallbackCause && !*c.fallbackCause) {
                // The one case the fallback is for: plaintext, said so in the log.
                EXPECT_EQ(text, QString());
                EXPECT_EQ(countLogged(QStringLiteral("PostgreSQL connected WITHOUT TLS (explicit insecure fallback)")),
                          1);
                await(a.close());
                continue;
            }
            // TLS has failed and plaintext was tried, so only the second failure may show; the TLS
            // sentence would send the user to a setting that is already on.
            if (fallback && c.fallbackCause) {
                EXPECT_TRUE(text.contains(QString::fromUtf8(c.fallbackCause))) << text.toStdString();
                EXPECT_FALSE(text.contains(kTlsFailed)) << text.toStdString();
                continue;
            }
            // Reached in every round without the fallback, and also with it for the rows that have
            // no last value. For those, the missing log line shows that a login refused over TLS
            // did not end in a plaintext session.
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << text.toStdString();
            EXPECT_EQ(text.contains(kTlsFailed), c.tlsSentence) << text.toStdString();
            EXPECT_EQ(countLogged(QStringLiteral("PostgreSQL connected WITHOUT TLS (explicit insecure fallback)")), 0);
            EXPECT_FALSE(await(a.ping(true)));
        }
    }
}

TEST_F(PgOpenTest, RequireDoesNotVerifyEvenWithARootCertificateAtHome) {
    // A root certificate that did not sign the server's, where libpq looks by default.
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".postgresql")));
    const QString root = home.filePath(QStringLiteral(".postgresql/root.crt"));
    QProcess openssl;
    // Makes a self-signed certificate that has nothing to do with the server's. The -nodes option
    // leaves the key unencrypted, so openssl does not stop to ask for a passphrase.
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=other"),
         QStringLiteral("-keyout"), home.filePath(QStringLiteral("other.key")), QStringLiteral("-out"), root});
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    // Set before both connections below, because libpq looks for .postgresql/root.crt under the
    // home directory.
    ScopedEnv fakeHome("HOME", home.path().toUtf8());

    // The trap is armed: plain "require" now verifies and fails.
    const QByteArray port = QByteArray::number(server.port), password = server.password.toUtf8(),
                     user = server.user.toUtf8(), host = server.host.toUtf8(), db = server.database.toUtf8();
    // Two parallel lists, each ended by a null. They hold bare pointers into the byte arrays
    // above, which is why those are named variables that outlive the call.
    const char* keys[] = {"host", "port", "user", "password", "dbname", "sslmode", nullptr};
    const char* values[] = {host.constData(), port.constData(), user.constData(), password.constData(),
                            db.constData(),   "require",        nullptr};
    // Connects through libpq directly, without the adapter. If this succeeded, the certificate
    // would not have been found and the adapter's success below would prove nothing.
    PGconn* bare = PQconnectdbParams(keys, values, 0);
    EXPECT_NE(PQstatus(bare), CONNECTION_OK);
    EXPECT_NE(QString::fromUtf8(PQerrorMessage(bare)).indexOf(QStringLiteral("certificate")), -1)
        << PQerrorMessage(bare);
    // A failed connection object has to be released as well.
    PQfinish(bare);

    // Same server, login and home directory as the attempt that just failed, and the session must
    // still be encrypted.
    PostgresAdapter a;
    await(a.connect(false, server.database, server.host, server.password, server.port, server.user));
    EXPECT_TRUE(sessionUsesTls(a));
    await(a.close());
}

TEST_F(PgOpenTest, ConnectionValuesNeverChangeAnOption) {
    // Each row: a role and a database whose names or password carry connection-string syntax. Every connect must
    // reach exactly that role and database, over TLS.
    const QString suffix = uniqueName(QString());
    // An empty database means the server's usual one. Roles and databases are shared by the whole
    // server, hence the suffix. PostgreSQL cuts names after 63 bytes by default, so a prefix made
    // too long would come back shortened and fail the comparison with current_user or
    // current_database.
    const struct {
        const char* what;
        QString role;
        QString password;
        QString database;
    } rows[] = {
        {"password with options", QStringLiteral("inj_pw_") + suffix,
         QStringLiteral("x sslmode=disable host=10.255.0.1"), QString()},
        {"password with quotes and backslashes", QStringLiteral("inj_q_") + suffix,
         QStringLiteral("a' sslmode='disable' \\' dbname=postgres"), QString()},
        {"user name with options", QStringLiteral("inj user sslmode=disable dbname=postgres ") + suffix,
         QStringLiteral("pw"), QString()},
        {"database shaped like a URI", QStringLiteral("inj_uri_") + suffix, QStringLiteral("pw"),
         QStringLiteral("postgresql://127.0.0.1:1/p?sslmode=disable&x=") + suffix},
        {"database shaped like a connection string", QStringLiteral("inj_kv_") + suffix, QStringLiteral("pw"),
         QStringLiteral("dbname=postgres sslmode=disable x=") + suffix},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // CREATE ROLE takes no bound parameters, so the name and the password are quoted into the
        // text.
        admin->exec(QStringLiteral("CREATE ROLE ") + admin->identifier(r.role) + QStringLiteral(" LOGIN PASSWORD ") +
                    admin->literal(r.password));
        const QString database = r.database.isEmpty() ? server.database : r.database;
        if (!r.database.isEmpty()) {
            admin->exec(QStringLiteral("CREATE DATABASE ") + admin->identifier(database));
        }
        PostgresAdapter a;
        // Joined into one connection string without escaping, the first password would end at x
        // and the rest would be read as options that turn TLS off and change the host. libpq can
        // also expand a database name that looks like a URI or contains an equals sign, which is
        // what the last two rows try.
        await(a.connect(false, database, server.host, r.password, server.port, r.role));
        // The server's own answer shows which login and database were really used; a successful
        // connect alone would not.
        EXPECT_EQ(scalar(a, QStringLiteral("SELECT current_user")), r.role);
        EXPECT_EQ(scalar(a, QStringLiteral("SELECT current_database()")), database);
        EXPECT_TRUE(sessionUsesTls(a));
        // Closed first, because PostgreSQL refuses to drop a database that still has a session in
        // it.
        await(a.close());
        if (!r.database.isEmpty()) admin->exec(QStringLiteral("DROP DATABASE ") + admin->identifier(database));
        admin->exec(QStringLiteral("DROP ROLE ") + admin->identifier(r.role));
    }
}

// Connects again without a close in between. A different backend process shows that a new session
// was opened and the old one not reused.
TEST_F(PgOpenTest, ASecondConnectReplacesTheFirstConnection) {
    const QString before = scalar(*adapter, QStringLiteral("SELECT pg_backend_pid()"));
    await(adapter->connect(false, server.database, server.host, server.password, server.port, server.user));
    const QString after = scalar(*adapter, QStringLiteral("SELECT pg_backend_pid()"));
    EXPECT_NE(before, after);
    // The first session is gone from the server.
    EXPECT_TRUE(waitUntil(
        [&] {
            // The server ends the old process a little after the client lets go, so the count is
            // polled for up to 60 seconds. The admin session does the looking, as the adapter
            // itself can no longer see its first connection.
            return admin->value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = $1"), {before}) ==
                   "0";
        },
        60000));
}

}  // namespace
}  // namespace virel::test
