/*
 * Runs the SQL for credentials and SSH host keys, each method handing the shared database a job
 * that works on a DbStatements. Rows turn into entities through fromMap, and entities turn into
 * bound values through toMap, ordered by columns(). The lambdas capture their arguments by value,
 * so a job does not depend on the caller's objects. Changes made of two statements go through
 * runInTransaction.
 */
#include "app/data/repositories/sqlite_credential_repository.h"

#include "app/data/database/virel_database.h"
#include "app/data/repositories/row_values.h"

namespace virel {
namespace {

// A conflict on (host, port) updates fingerprint and algorithm and leaves the stored id and
// first_seen as they were. SQLite accepts this conflict target just when a unique index covers
// both columns.
const QString kUpsertHostKey = QStringLiteral(
    "INSERT INTO ssh_host_keys(id, host, port, fingerprint, algorithm, first_seen) "
    "VALUES (?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(host, port) DO UPDATE SET fingerprint = excluded.fingerprint, "
    "algorithm = excluded.algorithm");
const QString kDeleteHostKey = QStringLiteral("DELETE FROM ssh_host_keys WHERE host = ? AND port = ?");

}  // namespace

SqliteCredentialRepository::SqliteCredentialRepository(std::shared_ptr<VirelDatabase> db) : db_(std::move(db)) {}

QCoro::Task<QList<Credential>> SqliteCredentialRepository::list() {
    return db_->run([](DbStatements& statements) {
        return rowvalues::entities<Credential>(
            statements.select(QStringLiteral("SELECT * FROM credentials ORDER BY name ASC")));
    });
}

QCoro::Task<std::optional<Credential>> SqliteCredentialRepository::get(QString id) {
    return db_->run([id](DbStatements& statements) -> std::optional<Credential> {
        const auto rows = statements.select(QStringLiteral("SELECT * FROM credentials WHERE id = ?"), {id});
        // An unknown id gives nullopt, while a row with a damaged required column makes fromMap
        // throw FormatError.
        if (rows.isEmpty()) return std::nullopt;
        return Credential::fromMap(rows.first());
    });
}

QCoro::Task<void> SqliteCredentialRepository::upsert(Credential credential) {
    return db_->run([credential](DbStatements& statements) {
        // created_at is missing from the update list on purpose of the row's age: saving again
        // keeps the first date, although toMap supplies one each time. The placeholders are
        // positional, so the column list must follow Credential::columns().
        statements.execute(
            QStringLiteral("INSERT INTO credentials(id, name, kind, ciphertext, passphrase_ciphertext, created_at) "
                           "VALUES (?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT(id) DO UPDATE SET name = excluded.name, kind = excluded.kind, "
                           "ciphertext = excluded.ciphertext, passphrase_ciphertext = excluded.passphrase_ciphertext"),
            rowvalues::inOrder(credential.toMap(), Credential::columns()));
    });
}

QCoro::Task<void> SqliteCredentialRepository::deleteCredential(QString id) {
    // One transaction covers both statements: if the delete fails, the assets keep their
    // credential_id.
    return db_->runInTransaction([id](DbStatements& statements) {
        statements.execute(QStringLiteral("UPDATE assets SET credential_id = NULL WHERE credential_id = ?"), {id});
        statements.execute(QStringLiteral("DELETE FROM credentials WHERE id = ?"), {id});
    });
}

QCoro::Task<QList<SshHostKey>> SqliteCredentialRepository::listHostKeys() {
    return db_->run([](DbStatements& statements) {
        return rowvalues::entities<SshHostKey>(
            statements.select(QStringLiteral("SELECT * FROM ssh_host_keys ORDER BY host ASC, port ASC")));
    });
}

QCoro::Task<std::optional<SshHostKey>> SqliteCredentialRepository::findHostKey(QString host, int port) {
    return db_->run([host, port](DbStatements& statements) -> std::optional<SshHostKey> {
        const auto rows =
            statements.select(QStringLiteral("SELECT * FROM ssh_host_keys WHERE host = ? AND port = ?"), {host, port});
        if (rows.isEmpty()) return std::nullopt;
        return SshHostKey::fromMap(rows.first());
    });
}

QCoro::Task<void> SqliteCredentialRepository::upsertHostKey(SshHostKey key) {
    return db_->run([key](DbStatements& statements) {
        statements.execute(kUpsertHostKey, rowvalues::inOrder(key.toMap(), SshHostKey::columns()));
    });
}

QCoro::Task<void> SqliteCredentialRepository::deleteHostKey(QString host, int port) {
    return db_->execute(kDeleteHostKey, {host, port});
}

QCoro::Task<void> SqliteCredentialRepository::replaceHostKey(SshHostKey key) {
    // With the old row gone, the insert meets no conflict on (host, port), so id and first_seen
    // come from the new key, unlike in upsertHostKey. The transaction brings the old key back if
    // the insert fails.
    return db_->runInTransaction([key](DbStatements& statements) {
        statements.execute(kDeleteHostKey, {key.host, key.port});
        statements.execute(kUpsertHostKey, rowvalues::inOrder(key.toMap(), SshHostKey::columns()));
    });
}

}  // namespace virel
