// Export and import of a vault of 10,000 assets and 2,000 credentials against the command-line tools doing the
// same in the same run (sqlite3 -json, openssl enc -aes-256-ctr, base64; and back, into one sqlite3
// transaction of the same INSERT OR REPLACE statements), with the longest gap of a 10-ms timer on the calling
// thread while each runs: how long the window would have stood still.
//
//   bench_backup <work folder>

#include "app/application/backup/backup_file.h"
#include "app/application/backup/encrypted_backup.h"
#include "app/application/vault/vault_service.h"
#include "app/data/database/key_store.h"
#include "app/data/database/virel_database.h"
#include "app/data/repositories/sqlite_vault_repository.h"
#include "bench/support/fixed_key_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace virel;

using bench::FixedKeyStore;

// Takes its own copy, so sorting leaves the caller's round order alone. With 5 values it returns
// index 2, the true middle; an even count would give the upper of the two middle values. The
// vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Timed {
    double ms = 0;
    double longestGapMs = 0;
};

// Runs the task to its end on this thread's event loop, with a 10-ms timer whose longest gap is noted.
Timed timeTask(QCoro::Task<void> task) {
    // total covers the whole wait, while sinceTick restarts at every tick and so holds only the
    // gap now open.
    QElapsedTimer total, sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    // A free thread still shows gaps of about 10 ms, so a result near 10 means no noticeable
    // stall; only the excess is time the thread was held.
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    total.start();
    sinceTick.start();
    ticker.start();
    // waitFor spins a nested event loop until the task finishes, which is what lets the ticker
    // fire in the meantime.
    QCoro::waitFor(std::move(task));
    // Counts the stretch after the last tick as well. A task that never gives the loop a turn
    // produces no tick at all, and without this line its gap would read 0.
    longest = std::max(longest, sinceTick.nsecsElapsed());
    return {static_cast<double>(total.nsecsElapsed()) / 1e6, static_cast<double>(longest) / 1e6};
}

// Runs a script through sh, blocking until it exits, and returns the wall time in ms, process
// start included. A failing step is reported on stderr but its time is still returned, so a figure
// counts only if no such message appeared.
double shell(const QString& script, const QStringList& arguments = {}) {
    QElapsedTimer t;
    t.start();
    // The word after the script becomes $0, so the first entry of arguments is $1 in the script.
    QStringList all{QStringLiteral("-c"), script, QStringLiteral("sh")};
    all += arguments;
    const int rc = QProcess::execute(QStringLiteral("sh"), all);
    if (rc != 0) std::fprintf(stderr, "reference step failed (%d)\n", rc);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void seed(VirelDatabase& db, const std::shared_ptr<const crypto::SecretBuffer>& key) {
    QList<QString> secrets;
    const crypto::AesGcmBox box;
    for (int i = 0; i < 2000; ++i) {
        // Encrypted under the vault's own data key, before the transaction starts, so that the
        // transaction only inserts finished strings.
        secrets.append(QString::fromStdString(box.encryptUtf8(*key, "password-" + std::to_string(i))));
    }
    QCoro::waitFor(db.runInTransaction([secrets](DbStatements& s) {
        // Folders, tags and credentials go in before the assets and links that name them, so every
        // id a row refers to already exists.
        for (int i = 0; i < 20; ++i) {
            s.execute(QStringLiteral("INSERT INTO folders VALUES (?,?,NULL,?)"),
                      {QStringLiteral("folder-%1").arg(i), QStringLiteral("Folder %1").arg(i), i});
            s.execute(QStringLiteral("INSERT INTO tags VALUES (?,?,?)"),
                      {QStringLiteral("tag-%1").arg(i), QStringLiteral("tag %1").arg(i), QStringLiteral("#336699")});
        }
        for (int i = 0; i < 2000; ++i) {
            s.execute(QStringLiteral("INSERT INTO credentials VALUES (?,?,?,?,NULL,'2026-01-01T00:00:00.000Z')"),
                      {QStringLiteral("cred-%1").arg(i), QStringLiteral("credential %1").arg(i),
                       QStringLiteral("password"), secrets[i]});
        }
        for (int i = 0; i < 10000; ++i) {
            s.execute(QStringLiteral("INSERT INTO assets VALUES (?,?,'host',?,?,22,'root',NULL,?,?,?,"
                                     "'2026-01-01T00:00:00.000Z','2026-01-01T00:00:00.000Z')"),
                      {QStringLiteral("asset-%1").arg(i), QStringLiteral("server-%1").arg(i, 5, 10, QLatin1Char('0')),
                       QStringLiteral("folder-%1").arg(i % 20),
                       QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256),
                       i % 10 == 0 ? QStringLiteral("database host") : QString(), i % 7,
                       QStringLiteral("cred-%1").arg(i % 2000)});
            s.execute(QStringLiteral("INSERT INTO asset_tags VALUES (?,?)"),
                      {QStringLiteral("asset-%1").arg(i), QStringLiteral("tag-%1").arg(i % 20)});
        }
    }));
}

// The reference restore: one sqlite3 transaction of the same INSERT OR REPLACE statements, the values read
// from each table's JSON line.
QString referenceRestoreSql(const QString& dir) {
    // IMMEDIATE takes the write lock up front, and the single COMMIT at the end makes all tables
    // one transaction.
    QString sql = QStringLiteral("BEGIN IMMEDIATE;\n");
    for (const RestoreTable& table : restoreTables()) {
        QStringList values;
        for (const QString& column : table.columns) values << QStringLiteral("value->>'%1'").arg(column);
        // An empty file reads as '', which nullif turns into NULL and coalesce into '[]', so
        // json_each yields no rows instead of failing on malformed JSON. The arg call with several
        // strings fills all places in one pass, so inserted text is not searched for further
        // markers.
        sql += QStringLiteral(
                   "INSERT OR REPLACE INTO %1(%2) SELECT %3 FROM "
                   "json_each(coalesce(nullif(readfile('%4/%1.json'),''),'[]'));\n")
                   .arg(table.name, table.columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')), dir);
    }
    return sql + QStringLiteral("COMMIT;\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + QStringLiteral("/virel-bench");
    QDir().mkpath(work);
    const QString vaultDir = work + QStringLiteral("/vault");
    VirelDatabase::Options options;
    options.keyStore = std::make_shared<FixedKeyStore>();
    auto db = QCoro::waitFor(VirelDatabase::open(vaultDir, options));
    VaultService vault(db, std::make_shared<SqliteVaultRepository>(db));
    QCoro::waitFor(vault.create(QStringLiteral("Bench-horse-42")));
    // Read after create, and used both for the seeded passwords and for every export and import
    // below.
    const auto key = vault.dataKey();
    seed(*db, key);
    EncryptedBackup backup(db);

    const QString file = work + QStringLiteral("/bench.virelbak");
    const QString dbFile = vaultDir + QStringLiteral("/virel.db");
    const QString copy = work + QStringLiteral("/reference.db");
    const QString refFile = work + QStringLiteral("/reference.enc");
    const QString parts = work + QStringLiteral("/parts");
    QDir().mkpath(parts);
    // openssl takes both in hex: 64 digits are the 32 bytes of an AES-256 key, and the 32 digits
    // below are the 16-byte IV.
    const QString hexKey = QString(64, QLatin1Char('a'));
    const QString hexIv = QString(32, QLatin1Char('b'));
    // The rows of a WAL database are in its log until a checkpoint: a copy of the main file alone holds no table.
    shell(QStringLiteral("sqlite3 \"$1\" \".backup '$2'\""), {dbFile, copy});
    {
        // The inner scope closes the file, and so flushes it, before sqlite3 reads it. The JSON
        // files it names are written later, by each reference import.
        QFile script(work + QStringLiteral("/restore.sql"));
        script.open(QIODevice::WriteOnly);
        script.write(referenceRestoreSql(parts).toUtf8());
    }
    // The scripts leave $3 unquoted so that the shell splits it into names. Both directions walk
    // the same order: line n of the plaintext belongs to the nth table.
    const QString tables = backupTableNames().join(QLatin1Char(' '));

    std::vector<double> exports, imports, refExports, refImports, exportGaps, importGaps;
    for (int round = 0; round < 5; ++round) {
        // The export comes first in each round because the import reads the file it has just
        // written. The reference pair below depends on the same order.
        const Timed exported = timeTask(backup.exportTo(file, key));
        const Timed imported = timeTask(backup.importFrom(file, key));
        exports.push_back(exported.ms);
        exportGaps.push_back(exported.longestGapMs);
        imports.push_back(imported.ms);
        importGaps.push_back(imported.longestGapMs);

        // tr joins the rows sqlite3 prints on separate lines and echo ends the line, so each table
        // takes exactly one. Line breaks inside values are escaped in JSON and survive this.
        refExports.push_back(
            // sqlite3 -json prints nothing for an empty table: such a line becomes "[]".
            shell(
                QStringLiteral("for t in $3; do { sqlite3 -json \"$1\" \"SELECT * FROM $t\" | tr -d '\\n'; echo; }"
                               " | sed 's/^$/[]/'; done | openssl enc -aes-256-ctr -K $4 -iv $5 | base64 -w0 > \"$2\""),
                {copy, refFile, tables, hexKey, hexIv}));
        // Undoes the export: decode, decrypt, split line i into the ith table's JSON file, then
        // run the prepared script against the copy, whose rows are replaced by equal ones.
        refImports.push_back(shell(
            QStringLiteral("base64 -d \"$2\" | openssl enc -d -aes-256-ctr -K $4 -iv $5 > \"$6/plain\" && "
                           "i=1; for t in $3; do sed -n \"${i}p\" \"$6/plain\" > \"$6/$t.json\"; i=$((i+1)); done && "
                           "sqlite3 \"$1\" < \"$7\""),
            {copy, refFile, tables, hexKey, hexIv, parts, work + QStringLiteral("/restore.sql")}));
    }
    // The ratios printed below divide these medians, ours by the reference, so a value above 1
    // means the application is slower than the tools.
    const double e = median(exports), i = median(imports), re = median(refExports), ri = median(refImports);
    std::printf("vault: 10000 assets, 2000 credentials, 10000 tag links; backup file %lld bytes\n",
                static_cast<long long>(QFileInfo(file).size()));
    std::printf("%-8s %10s %14s %8s %18s\n", "", "ours ms", "reference ms", "ratio", "longest 10-ms gap");
    std::printf("%-8s %10.1f %14.1f %8.2f %15.1f ms\n", "export", e, re, e / re, median(exportGaps));
    std::printf("%-8s %10.1f %14.1f %8.2f %15.1f ms\n", "import", i, ri, i / ri, median(importGaps));
    QFile load(QStringLiteral("/proc/loadavg"));
    // The kernel's line already ends in a newline. Where the file does not exist, the load is
    // simply left out.
    if (load.open(QIODevice::ReadOnly)) std::printf("/proc/loadavg: %s", load.readAll().constData());
    QCoro::waitFor(db->dispose());
    return 0;
}
