/*
 * Keeps the vault's metadata in a single row of vault_meta, the one with id 1. Saving encodes the
 * two encrypted payloads to text and upserts the row; loading checks each column's type and
 * decodes them again. The write is a free function taking a DbStatements, so that it can also run
 * inside a job that is already open.
 */
#include "app/data/repositories/sqlite_vault_repository.h"

#include "app/data/database/virel_database.h"
#include "app/domain/entities/row_fields.h"

namespace virel {
namespace {

constexpr const char* kEntity = "VaultMeta";

// A missing, null or non-text column throws FormatError before decode is reached.
crypto::EncryptedPayload payload(const DbRow& row, const char* column) {
    return crypto::EncryptedPayload::decode(rowfields::requireText(row, kEntity, column).toStdString());
}

QString payloadText(const crypto::EncryptedPayload& p) { return QString::fromStdString(p.encode()); }

}  // namespace

void writeVaultMeta(DbStatements& statements, const VaultMetaRecord& record) {
    // The id is bound as the literal 1, so the first save inserts and each later one overwrites
    // the other four columns. The values are listed by hand and must stay in the order of the
    // column list.
    statements.execute(
        QStringLiteral("INSERT INTO vault_meta(id, kdf_params_json, wrapped_data_key, verifier, schema_version) "
                       "VALUES (?, ?, ?, ?, ?) "
                       "ON CONFLICT(id) DO UPDATE SET kdf_params_json = excluded.kdf_params_json, "
                       "wrapped_data_key = excluded.wrapped_data_key, verifier = excluded.verifier, "
                       "schema_version = excluded.schema_version"),
        {1, record.kdfParamsJson, payloadText(record.wrappedDataKey), payloadText(record.verifier),
         record.schemaVersion});
}

SqliteVaultRepository::SqliteVaultRepository(std::shared_ptr<VirelDatabase> db) : db_(std::move(db)) {}

QCoro::Task<bool> SqliteVaultRepository::exists() {
    return db_->run([](DbStatements& statements) {
        // Tests for the row's presence alone: a row whose columns loadMeta would reject still
        // counts as existing.
        return !statements.select(QStringLiteral("SELECT 1 FROM vault_meta WHERE id = 1")).isEmpty();
    });
}

QCoro::Task<std::optional<VaultMetaRecord>> SqliteVaultRepository::loadMeta() {
    return db_->run([](DbStatements& statements) -> std::optional<VaultMetaRecord> {
        const auto rows = statements.select(QStringLiteral(
            "SELECT kdf_params_json, wrapped_data_key, verifier, schema_version FROM vault_meta WHERE id = 1"));
        // No row means no metadata has been saved, which is a normal result; a damaged row throws
        // instead.
        if (rows.isEmpty()) return std::nullopt;
        const DbRow& row = rows.first();
        VaultMetaRecord record;
        record.kdfParamsJson = rowfields::requireText(row, kEntity, "kdf_params_json");
        record.wrappedDataKey = payload(row, "wrapped_data_key");
        record.verifier = payload(row, "verifier");
        record.schemaVersion = rowfields::requireInt(row, kEntity, "schema_version");
        return record;
    });
}

QCoro::Task<void> SqliteVaultRepository::saveMeta(VaultMetaRecord record) {
    // The job owns the moved record. One statement is atomic in SQLite, so no explicit transaction
    // is needed.
    return db_->run([record = std::move(record)](DbStatements& statements) { writeVaultMeta(statements, record); });
}

}  // namespace virel
