/*
 * A test fixture wires the connection orchestrator to its collaborators and gives tests the pieces
 * to drive it. SetUp opens a database in a temporary folder, creates the vault in it and builds
 * the repository and the SSH adapter on top. A test then stores a credential whose secrets the
 * vault has encrypted, makes an asset that names it by id, and hands that asset to an orchestrator
 * sharing the fixture's vault and sessions. What the run left behind is read from the session
 * manager or from the history rows in the same database.
 */
#pragma once

// A connection orchestrator over a real vault in a temporary folder (its seal key in the test run's keyring),
// the credential repository, the SSH adapter and a session manager of the test's own.

#include "app/application/connect/connection_orchestrator.h"
#include "app/application/sessions/session_manager.h"
#include "app/application/vault/vault_service.h"
#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"
#include "app/data/repositories/sqlite_credential_repository.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/support/coro.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace virel::test {

inline QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The text of the error the task fails with, or a text saying it did not fail.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
    try {
        // The value of a task that succeeds is dropped; only an exception derived from
        // std::exception is turned into text.
        await(std::move(task));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("<no failure>");
}

class OrchestratorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        requireKeyring();
        ASSERT_TRUE(tmp.isValid());
        db = TestVaultDatabase(tmp.path()).open();
        vault = makeVaultService(db, now);
        await(vault->create(kRight));
        credentials = std::make_shared<SqliteCredentialRepository>(db);
        ssh = std::make_shared<SshSftpAdapter>(credentials);
    }
    void TearDown() override {
        sessions->dispose();
        // TearDown runs even when SetUp stopped at a failed assertion, so the database may still
        // be null here, while the session manager exists from construction.
        if (db) await(db->dispose());
    }

    std::shared_ptr<ConnectionOrchestrator> makeOrchestrator(ConnectionOrchestratorOptions options = {}) {
        CredentialLookup lookup = [repository = credentials](QString id) { return repository->get(std::move(id)); };
        // The TLS flag is read through the fixture when the callback runs, so a test can change it
        // after making the orchestrator.
        return std::make_shared<ConnectionOrchestrator>(
            vault, ssh, sessions, std::move(lookup), [this] { return allowInsecureDbTls; }, std::move(options));
    }
    QString storeCredential(const QString& secret, CredentialKind kind = CredentialKind::password,
                            std::optional<QString> passphrase = std::nullopt) {
        Credential c;
        c.id = newId();
        c.name = QStringLiteral("c-") + c.id;
        c.kind = kind;
        c.ciphertext = await(vault->encryptSecret(secret));
        // Without a passphrase the field stays unset, which differs from an encrypted empty one.
        if (passphrase) c.passphraseCiphertext = await(vault->encryptSecret(*passphrase));
        await(credentials->upsert(c));
        return c.id;
    }
    static Asset asset(AssetType type, std::optional<QString> credentialId) {
        Asset a;
        a.id = newId();
        a.name = QStringLiteral("asset");
        a.type = type;
        a.credentialId = std::move(credentialId);
        return a;
    }
    // Rows come sorted by kind, not by insertion; rows of the same kind have no fixed order.
    QList<DbRow> historyRows() {
        return await(db->select(QStringLiteral("SELECT asset_id, kind, title FROM sessions_meta ORDER BY kind")));
    }

    VaultService::Clock::time_point now = kClockStart;
    // Declared before the database so that it is destroyed after it: the folder goes last.
    QTemporaryDir tmp;
    std::shared_ptr<VirelDatabase> db;
    std::shared_ptr<VaultService> vault;
    std::shared_ptr<SqliteCredentialRepository> credentials;
    std::shared_ptr<SshSftpAdapter> ssh;
    std::shared_ptr<SessionManager> sessions = std::make_shared<SessionManager>();
    bool allowInsecureDbTls = false;
};

}  // namespace virel::test
