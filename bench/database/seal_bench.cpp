// Seal and restore of the vault database against the disk's own cost (cp of the same file followed by sync),
// and the asset list over 10,000 assets: its time, and the longest stall of the calling (UI) thread meanwhile.
//
//   bench_database <work folder>

#include "app/data/database/db_file_seal.h"
#include "app/data/database/db_snapshot.h"
#include "app/data/database/key_store.h"
#include "app/data/database/private_files.h"
#include "app/data/database/virel_database.h"
#include "app/data/repositories/sqlite_asset_repository.h"
#include "bench/support/fixed_key_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace virel;

using bench::FixedKeyStore;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
double timeMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// A plain SQLite file of about the given size: rows of random (incompressible) bytes.
void makeDatabase(const QString& path, int mib) {
    QFile::remove(path);
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path});
    p.waitForStarted();
    p.write(QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE blobs (b BLOB);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO blobs SELECT randomblob(16000) FROM n; PRAGMA wal_checkpoint(TRUNCATE);")
                .arg(mib * 64)
                .toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
}

double cpSync(const QString& from, const QString& to) {
    return timeMs([&] {
        QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""), from, to});
    });
}

void sealFigures(const QString& work) {
    std::printf("%-8s %10s %10s %12s %12s %12s\n", "size", "seal ms", "restore ms", "cp+sync ms", "seal/ref",
                "restore/ref");
    for (int mib : {1, 16, 128}) {
        const QString dir = work + QStringLiteral("/seal-%1").arg(mib);
        QDir(dir).removeRecursively();
        privatefiles::ensurePrivateDir(dir);
        DbFileSeal seal(dir, std::make_shared<FixedKeyStore>());
        makeDatabase(seal.workingFile(), mib);
        const crypto::SecretBuffer key = QCoro::waitFor(seal.secretKey());
        const qint64 bytes = QFileInfo(seal.workingFile()).size();

        std::vector<double> seals, restores, refs;
        for (int round = 0; round < 3; ++round) {
            // A periodic seal: consistent image, encryption, durable replace of the sealed file.
            seals.push_back(timeMs([&] {
                DbImage image = DbImage::take(seal.workingFile());
                seal.sealImage(key, image);
            }));
            // A start after a clean quit: only the sealed file is there.
            const QString keep = dir + QStringLiteral("/kept.db");
            QFile::remove(keep);
            QFile::rename(seal.workingFile(), keep);
            restores.push_back(timeMs([&] { QCoro::waitFor(seal.prepareWorkingCopy()); }));
            QFile::remove(seal.workingFile());
            QFile::rename(keep, seal.workingFile());
            refs.push_back(cpSync(seal.workingFile(), dir + QStringLiteral("/copy.db")));
            QFile::remove(dir + QStringLiteral("/copy.db"));
        }
        const double s = median(seals), r = median(restores), ref = median(refs);
        std::printf("%-8s %10.1f %10.1f %12.1f %12.2f %12.2f\n",
                    qPrintable(QStringLiteral("%1 MiB").arg(bytes / 1048576.0, 0, 'f', 0)), s, r, ref, s / ref,
                    r / ref);
        QDir(dir).removeRecursively();
    }
}

// The longest time the event loop went without a turn while the work ran (the work's own call included): how
// long the window would have stood still.
template <typename F>
double longestStallMs(F&& work) {
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTurn.nsecsElapsed());
        sinceTurn.restart();
    });
    sinceTurn.start();
    ticker.start();
    work();
    longest = std::max(longest, sinceTurn.nsecsElapsed());
    return static_cast<double>(longest) / 1e6;
}

void assetFigures(const QString& work) {
    const QString dir = work + QStringLiteral("/assets");
    QDir(dir).removeRecursively();
    VirelDatabase::Options options;
    options.keyStore = std::make_shared<FixedKeyStore>();
    auto db = QCoro::waitFor(VirelDatabase::open(dir, options));
    SqliteAssetRepository repo(db);
    const double insert = timeMs([&] {
        QCoro::waitFor(db->runInTransaction([](DbStatements& statements) {
            for (int i = 0; i < 10000; ++i) {
                Asset a;
                a.id = QStringLiteral("asset-%1").arg(i);
                a.name = QStringLiteral("server-%1").arg(i, 5, 10, QLatin1Char('0'));
                a.type = AssetType::host;
                a.host = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256);
                a.port = 22;
                a.username = QStringLiteral("root");
                a.notes = i % 10 == 0 ? QStringLiteral("database host") : QString();
                a.sortOrder = i % 7;
                SqliteAssetRepository::upsertAssetIn(statements, a);
            }
        }));
    });
    qsizetype all = 0, matched = 0;
    std::vector<double> lists, queries, stalls, idleStalls;
    for (int round = 0; round < 5; ++round) {
        lists.push_back(timeMs([&] { all = QCoro::waitFor(repo.listAssets()).size(); }));
        queries.push_back(
            timeMs([&] { matched = QCoro::waitFor(repo.listAssets(QStringLiteral("database"))).size(); }));
        // The list is kept, as a screen keeps what it shows: only the reading counts, not freeing it.
        QList<Asset> kept;
        stalls.push_back(longestStallMs([&] { kept = QCoro::waitFor(repo.listAssets()); }));
        // The reference: the same event loop, idle for as long as the list took (what the machine's scheduling
        // alone costs).
        idleStalls.push_back(longestStallMs([&] {
            QEventLoop idle;
            QTimer::singleShot(static_cast<int>(lists.back()) + 1, &idle, &QEventLoop::quit);
            idle.exec();
        }));
    }
    std::printf("\ninsert 10000 assets in one transaction: %.1f ms\n", insert);
    std::printf("listAssets (all %lld): %.1f ms; listAssets(query \"database\", %lld match): %.1f ms\n",
                static_cast<long long>(all), median(lists), static_cast<long long>(matched), median(queries));
    std::printf("longest UI-thread stall while listing all: %.2f ms; idle event loop over the same time: %.2f ms\n",
                median(stalls), median(idleStalls));
    QCoro::waitFor(db->dispose());
    QDir(dir).removeRecursively();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + QStringLiteral("/virel-bench");
    QDir().mkpath(work);
    sealFigures(work);
    assetFigures(work);
    return 0;
}
