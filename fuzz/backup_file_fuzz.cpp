// The backup file reader: any bytes as a whole file, and any text as the sealed inner object. Reading fails
// only with the program's own errors; tables that read are nine, their values texts, numbers or null, and
// written back into a file they read the same; a file of another key never opens.

#include "app/application/backup/backup_file.h"
#include "fuzz/support/fuzz_support.h"
#include "virel_crypto/src/crypto_errors.h"
#include "virel_crypto/src/vault_labels.h"

#include <string>

using namespace virel;

namespace {

const crypto::AesGcmBox& box() {
    static const crypto::AesGcmBox b;
    return b;
}

crypto::ByteView key() {
    static const crypto::Bytes k(crypto::AesGcmBox::kKeyLength, 0x5a);
    return k;
}

crypto::ByteView otherKey() {
    static const crypto::Bytes k(crypto::AesGcmBox::kKeyLength, 0xa5);
    return k;
}

QString show(const std::string& s) { return fuzz::quoted(QString::fromUtf8(s.data(), qsizetype(s.size()))); }

bool isCell(const QVariant& v) {
    return !v.isValid() || v.isNull() || v.typeId() == QMetaType::QString || v.typeId() == QMetaType::LongLong ||
           v.typeId() == QMetaType::Double;
}

// The tables as an export would dump them: every key any row has, a missing one as null.
QList<TableDump> dumpsOf(const BackupTables& tables) {
    QList<TableDump> dumps;
    for (const QString& name : backupTableNames()) {
        TableDump dump{name, {}, {}};
        for (const DbRow& row : tables.value(name)) {
            for (auto it = row.begin(); it != row.end(); ++it) {
                if (!dump.columns.contains(it.key())) dump.columns.append(it.key());
            }
        }
        for (const DbRow& row : tables.value(name)) {
            QVariantList values;
            for (const QString& column : dump.columns) values.append(row.value(column));
            dump.rows.append(values);
        }
        dumps.append(dump);
    }
    return dumps;
}

void checkTables(const BackupTables& tables, const std::string& from) {
    FUZZ_CHECK(tables.size() == backupTableNames().size(), show(from));
    for (const QList<DbRow>& rows : tables) {
        for (const DbRow& row : rows) {
            for (const QVariant& value : row) FUZZ_CHECK(isCell(value), show(from));
        }
    }
    // Written back and read again: the same tables, a missing key read as null.
    const QByteArray file =
        buildBackupFile(dumpsOf(tables), QStringLiteral("2026-01-01T00:00:00.000Z"), {}, key(), box());
    const BackupTables again = openBackupPayload(readBackupEnvelope(file).payload, key(), box());
    for (const QString& name : backupTableNames()) {
        const QList<DbRow> a = tables.value(name), b = again.value(name);
        FUZZ_CHECK(a.size() == b.size(), show(from));
        for (qsizetype i = 0; i < a.size(); ++i) {
            for (auto it = b[i].begin(); it != b[i].end(); ++it) {
                const QVariant original = a[i].value(it.key());
                FUZZ_CHECK(original == *it || ((!original.isValid() || original.isNull()) && it->isNull()), show(from));
            }
        }
    }
    try {
        openBackupPayload(readBackupEnvelope(file).payload, otherKey(), box());
        FUZZ_CHECK(false, show(from));
    } catch (const crypto::AuthenticationError&) {
    }
}

void readFile(const std::string& bytes) {
    try {
        const BackupEnvelope envelope = readBackupEnvelope(QByteArray::fromStdString(bytes));
        checkTables(openBackupPayload(envelope.payload, key(), box()), bytes);
    } catch (const VirelError&) {
    } catch (const crypto::CryptoError&) {
    }
}

void readInner(const std::string& text) {
    const crypto::EncryptedPayload payload =
        box().encrypt(key(), crypto::asBytes(text), crypto::asBytes(crypto::kBackupLabel));
    BackupTables tables;
    try {
        tables = openBackupPayload(payload, key(), box());
    } catch (const VirelError&) {
        return;
    } catch (const crypto::CryptoError&) {
        return;
    }
    checkTables(tables, text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        readInner(in.ConsumeRemainingBytesAsString());
    } else {
        readFile(in.ConsumeRemainingBytesAsString());
    }
    return 0;
}
