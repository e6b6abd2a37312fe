#include "app/data/repositories/sqlite_credential_repository.h"

#include "app/data/database/virel_database.h"
#include "app/data/repositories/row_values.h"

namespace virel {

SqliteCredentialRepository::SqliteCredentialRepository(std::shared_ptr<VirelDatabase> db) : db_(std::move(db)) {}

QCoro::Task<QList<Credential>> SqliteCredentialRepository::list() {
    co_return rowvalues::entities<Credential>(
        db_->select(QStringLiteral("SELECT * FROM credentials ORDER BY name ASC")));
}

QCoro::Task<std::optional<Credential>> SqliteCredentialRepository::get(QString id) {
    const auto rows = db_->select(QStringLiteral("SELECT * FROM credentials WHERE id = ?"), {id});
    if (rows.isEmpty()) co_return std::nullopt;
    co_return Credential::fromMap(rows.first());
}

QCoro::Task<void> SqliteCredentialRepository::upsert(Credential credential) {
    db_->execute(
        QStringLiteral("INSERT INTO credentials(id, name, kind, ciphertext, passphrase_ciphertext, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT(id) DO UPDATE SET name = excluded.name, kind = excluded.kind, "
                       "ciphertext = excluded.ciphertext, passphrase_ciphertext = excluded.passphrase_ciphertext"),
        rowvalues::inOrder(credential.toMap(), Credential::columns()));
    co_return;
}

QCoro::Task<void> SqliteCredentialRepository::deleteCredential(QString id) {
    db_->runInTransaction([&] {
        db_->execute(QStringLiteral("UPDATE assets SET credential_id = NULL WHERE credential_id = ?"), {id});
        db_->execute(QStringLiteral("DELETE FROM credentials WHERE id = ?"), {id});
    });
    co_return;
}

QCoro::Task<std::optional<SshHostKey>> SqliteCredentialRepository::findHostKey(QString host, int port) {
    const auto rows =
        db_->select(QStringLiteral("SELECT * FROM ssh_host_keys WHERE host = ? AND port = ?"), {host, port});
    if (rows.isEmpty()) co_return std::nullopt;
    co_return SshHostKey::fromMap(rows.first());
}

namespace {

const QString kUpsertHostKey =
    QStringLiteral("INSERT INTO ssh_host_keys(id, host, port, fingerprint, algorithm, first_seen) "
                   "VALUES (?, ?, ?, ?, ?, ?) "
                   "ON CONFLICT(host, port) DO UPDATE SET fingerprint = excluded.fingerprint, "
                   "algorithm = excluded.algorithm");
const QString kDeleteHostKey = QStringLiteral("DELETE FROM ssh_host_keys WHERE host = ? AND port = ?");

}  // namespace

QCoro::Task<void> SqliteCredentialRepository::upsertHostKey(SshHostKey key) {
    db_->execute(kUpsertHostKey, rowvalues::inOrder(key.toMap(), SshHostKey::columns()));
    co_return;
}

QCoro::Task<void> SqliteCredentialRepository::deleteHostKey(QString host, int port) {
    db_->execute(kDeleteHostKey, {host, port});
    co_return;
}

QCoro::Task<void> SqliteCredentialRepository::replaceHostKey(SshHostKey key) {
    db_->runInTransaction([&] {
        db_->execute(kDeleteHostKey, {key.host, key.port});
        db_->execute(kUpsertHostKey, rowvalues::inOrder(key.toMap(), SshHostKey::columns()));
    });
    co_return;
}

}  // namespace virel
