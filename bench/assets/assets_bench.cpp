// Typing into the assets list over 10,000 assets in a real vault database: per keystroke the list model's
// time against SQLite stepping the rows of the repository's LIKE statement (the same WHERE and ORDER BY) on the
// same file; then a keystroke with the list view's update, and a full reload after a refresh.
//
//   bench_assets <work folder> [runs]

#include "app/core/async/cpu_pool.h"
#include "app/data/database/key_store.h"
#include "app/data/database/virel_database.h"
#include "app/data/repositories/sqlite_asset_repository.h"
#include "app/features/assets/asset_list_model.h"
#include "app/features/assets/asset_list_view.h"
#include "bench/support/fixed_key_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

using namespace virel;

using bench::FixedKeyStore;

// Lets plain code wait for a coroutine: runner() stores the task's value or its exception and then
// quits a nested event loop. The lambda works on this function's locals by reference, which holds
// because the function doesn't return before runner() has finished.
template <typename T>
T await(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        loop.quit();
    };
    auto running = runner();
    // A task that never suspends has finished by now, and its quit() came before the loop ran and
    // so had no effect. Entering exec() then would wait for ever, so the loop runs only while
    // neither a value nor an error is there.
    if (!result && !error) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

// await() keeps its result in a std::optional, which can't hold void, so the task is wrapped in
// one that returns true. The wrapper takes the task as a parameter, which puts it in the
// coroutine's own frame for as long as that runs.
void awaitVoid(QCoro::Task<void> task) {
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await t;
        co_return true;
    };
    await(wrap(std::move(task)));
}

// Takes a copy because sorting reorders it. The list must not be empty; with an even count the
// upper of the two middle values is returned, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* const kRooms[] = {"机房", "华东", "华北", "深圳", "备用"};

// 10,000 assets (notes in Chinese), 20 tags on 2,000 of them, 500 panels each linked to a host.
void fill(VirelDatabase& db) {
    auto body = [](DbStatements& statements) {
        const AssetType types[] = {AssetType::host, AssetType::mysql, AssetType::postgres, AssetType::redis,
                                   AssetType::note};
        for (int i = 0; i < 10000; ++i) {
            Asset a;
            a.id = QStringLiteral("a%1").arg(i, 5, 10, QLatin1Char('0'));
            const bool panel = i >= 9500;
            // The first 9,500 rows cycle through the five types, so each index divisible by 5 is a
            // host there; the last 500 are the panels. The tag and link loops below build their
            // asset ids on this numbering.
            a.type = panel ? AssetType::baota : types[i % 5];
            const char* role = (i % 3 == 0) ? "web-prod" : (i % 3 == 1) ? "db-stage" : "cache-dev";
            a.name = QStringLiteral("%1-%2").arg(QLatin1String(role)).arg(i, 4, 10, QLatin1Char('0'));
            if (i % 7 != 0) a.host = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256);
            a.port = 22;
            a.notes = QStringLiteral("%1 %2 区第 %3 排，负责人 张三，用途：线上业务与报表")
                          .arg(QString::fromUtf8(kRooms[i % 5]))
                          .arg(QChar(u'A' + i % 6))
                          .arg(i % 40);
            // A thousand assets share each sort value, so the order within such a group is decided
            // by the name, the second ORDER BY key.
            a.sortOrder = i % 10;
            SqliteAssetRepository::upsertAssetIn(statements, a);
        }
        for (int t = 0; t < 20; ++t) {
            statements.execute(
                QStringLiteral("INSERT INTO tags(id, name, color) VALUES (?, ?, ?)"),
                {QStringLiteral("t%1").arg(t), QStringLiteral("标签%1").arg(t), QStringLiteral("#3DFFC8")});
        }
        // Tags every fifth asset, from a00000 to a09995. With i % 20 each of the 20 tags lands on
        // 100 assets.
        for (int i = 0; i < 2000; ++i) {
            const QString asset = QStringLiteral("a%1").arg(i * 5, 5, 10, QLatin1Char('0'));
            statements.execute(QStringLiteral("INSERT INTO asset_tags(asset_id, tag_id) VALUES (?, ?)"),
                               {asset, QStringLiteral("t%1").arg(i % 20)});
        }
        // Panel 9500 + i is linked to asset i * 10, which is a host because its index is divisible
        // by 5: the last link runs from a09999 to a04990.
        for (int i = 0; i < 500; ++i) {
            statements.execute(
                QStringLiteral("INSERT INTO asset_links(id, from_asset_id, to_asset_id, relation) VALUES (?, ?, ?, ?)"),
                {QStringLiteral("l%1").arg(i), QStringLiteral("a%1").arg(9500 + i, 5, 10, QLatin1Char('0')),
                 QStringLiteral("a%1").arg(i * 10, 5, 10, QLatin1Char('0')), QStringLiteral("baota_on")});
        }
        return true;
    };
    await(db.runInTransaction(body));
}

// The repository's statement stepped through its rows: the reference a query per keystroke costs.
class ReferenceQuery {
  public:
    explicit ReferenceQuery(const QString& file) {
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
    }
    ~ReferenceQuery() { sqlite3_close_v2(db_); }

    int run(const QString& query) {
        const QByteArray trimmed = query.trimmed().toUtf8();
        sqlite3_stmt* stmt = nullptr;
        // Blank text takes the unfiltered statement, the case of a search deleted back to nothing.
        if (trimmed.isEmpty()) {
            sqlite3_prepare_v2(db_, "SELECT * FROM assets ORDER BY sort_order ASC, name ASC", -1, &stmt, nullptr);
        } else {
            sqlite3_prepare_v2(db_,
                               "SELECT * FROM assets WHERE (name LIKE ? OR host LIKE ? OR notes LIKE ?) "
                               "ORDER BY sort_order ASC, name ASC",
                               -1, &stmt, nullptr);
            // The typed text goes into the pattern unescaped, so a typed % still acts as a
            // wildcard: it becomes %%%, which matches any text that isn't null.
            const QByteArray pattern = "%" + trimmed + "%";
            // One pattern serves the name, host and notes placeholders, which SQLite numbers from
            // 1. SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
            for (int i = 1; i <= 3; ++i) sqlite3_bind_text(stmt, i, pattern.constData(), -1, SQLITE_TRANSIENT);
        }
        // Rows are stepped and counted without reading a column, so the time leaves out the cost
        // of turning them into objects.
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
        sqlite3_finalize(stmt);
        return rows;
    }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_assets <work folder> [runs]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/virel");
    // atoi gives 0 for text that isn't a number; raising that to 1 keeps at least one sample in
    // each list, which median() needs.
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    VirelDatabase::Options options;
    options.keyStore = std::make_shared<FixedKeyStore>();
    std::shared_ptr<VirelDatabase> db = await(VirelDatabase::open(dir, options));
    fill(*db);
    // The seal of the 10,000 new rows would otherwise run beside the first reloads; a refresh after an edit meets
    // at most the seal of that edit.
    awaitVoid(db->sealNow());
    auto repository = std::make_shared<SqliteAssetRepository>(db);

    // A full reload after a refresh: assets, tags, each asset's tags and the links, then the folded fields.
    std::vector<double> reloads;
    std::shared_ptr<const AssetListSource> source;
    std::vector<double> releases;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        // Loaded into a variable of its own so that the former source stays alive until the move
        // below. That way its release is timed apart from the reload; in the first round there is
        // nothing to release yet.
        std::shared_ptr<const AssetListSource> loaded = await(loadAssetListSource(repository));
        reloads.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        source = std::move(loaded);
        releases.push_back(t.nsecsElapsed() / 1e6);
    }

    // Where a reload's time goes (each part's median: a single sample on a busy machine says little).
    {
        std::vector<double> listMs, tagsMs, linksMs, makeMs;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            QList<Asset> assets = await(repository->listAssets());
            listMs.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            QList<Tag> tags = await(repository->listTags());
            // Collecting the ids counts towards the tags time, together with both tag queries.
            QStringList ids;
            for (const Asset& a : std::as_const(assets)) ids.append(a.id);
            QMap<QString, QList<Tag>> byAsset = await(repository->tagsForAssets(ids));
            tagsMs.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            QList<AssetLink> links = await(repository->listLinks());
            linksMs.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            // On the pool, as a reload builds it.
            auto build = [&] {
                return AssetListSource::make(std::move(assets), std::move(tags), byAsset, std::move(links));
            };
            // The build lambda refers to this round's lists, so the round must not end before the
            // pool is done; the await below sees to that.
            QFuture<std::shared_ptr<const AssetListSource>> building = runOnPool(build);
            // await() takes a coroutine task, not a QFuture, so this one only passes the future's
            // result on.
            auto awaitBuilt = [&]() -> QCoro::Task<std::shared_ptr<const AssetListSource>> {
                co_return co_await building;
            };
            auto made = await(awaitBuilt());
            makeMs.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("reload parts (medians): listAssets %.1f ms, tags %.1f ms, links %.1f ms, index %.1f ms\n",
                    median(listMs), median(tagsMs), median(linksMs), median(makeMs));
    }

    QStringList keystrokes;
    const QString word = QStringLiteral("web-prod-0042");
    // Types the 13 characters one by one, then deletes them down to the empty text: 26 keystrokes,
    // and 29 with the three extra ones. The full word is the name of asset 42, since 42 % 3 = 0
    // gives the web-prod role.
    for (int i = 1; i <= word.size(); ++i) keystrokes.append(word.left(i));
    for (int i = word.size() - 1; i >= 0; --i) keystrokes.append(word.left(i));
    // These cover a wildcard character, a word found in the notes of every fifth asset (2,000
    // rows) and a text that none of the generated rows contain.
    keystrokes << QStringLiteral("%") << QStringLiteral("机房") << QStringLiteral("zzz");

    ReferenceQuery reference(dir + QStringLiteral("/virel.db"));
    AssetListView view;
    view.resize(340, 900);
    view.show();

    std::printf("%-16s %8s %12s %12s %8s %14s\n", "keystroke", "rows", "model ms", "sqlite ms", "ratio",
                "with view ms");
    double modelSum = 0, referenceSum = 0, worstModel = 0, worstView = 0;
    bool rowsAgree = true;
    for (const QString& text : keystrokes) {
        std::vector<double> model, sql, withView;
        int modelRows = 0, sqlRows = 0;
        for (int r = 0; r < runs; ++r) {
            AssetListFilter filter;
            filter.query = text;
            QElapsedTimer t;
            t.start();
            AssetListResult result = filterAssetList(*source, filter);
            model.push_back(t.nsecsElapsed() / 1e6);
            modelRows = static_cast<int>(result.searchResult.size());

            t.restart();
            sqlRows = reference.run(text);
            sql.push_back(t.nsecsElapsed() / 1e6);

            t.restart();
            // Filters again instead of reusing the first result, so this time covers the whole
            // keystroke from text to pixels. repaint() paints at once, whereas update() would
            // leave the painting to the event loop, outside the measured span.
            AssetListResult again = filterAssetList(*source, filter);
            view.setContent(source, std::move(again));
            view.repaint();
            withView.push_back(t.nsecsElapsed() / 1e6);
        }
        // Compares row counts, not the rows themselves. One mismatch keeps the flag false for the
        // rest of the run.
        rowsAgree = rowsAgree && modelRows == sqlRows;
        const double m = median(model), s = median(sql), v = median(withView);
        modelSum += m;
        referenceSum += s;
        worstModel = std::max(worstModel, m);
        worstView = std::max(worstView, v);
        std::printf("%-16s %8d %12.3f %12.3f %8.3f %14.3f\n", qPrintable(QLatin1Char('"') + text + QLatin1Char('"')),
                    modelRows, m, s, m / s, v);
    }
    // The ratio is taken from the sums, so slow keystrokes weigh more than in an average of the
    // per-line ratios: model times of 1 and 2 ms against 2 and 8 ms give 0.3, not 0.375.
    std::printf("\nsum over %lld keystrokes: model %.2f ms, sqlite %.2f ms, ratio %.3f (goal <= 0.5)\n",
                static_cast<long long>(keystrokes.size()), modelSum, referenceSum, modelSum / referenceSum);
    std::printf("slowest keystroke: model %.3f ms (goal < 5), with the view's update %.3f ms (goal < 16)\n", worstModel,
                worstView);
    std::printf(
        "full reload after a refresh: %.2f ms median of %d (goal < 100); then releasing the former "
        "source on the UI thread %.2f ms\n",
        median(reloads), runs, median(releases));
    std::printf("rows of the model and of sqlite %s\n", rowsAgree ? "agree" : "DIFFER");
    view.close();
    awaitVoid(db->dispose());
    // The exit code reflects only whether the row counts agree; a missed time goal shows in the
    // printed figures alone.
    return rowsAgree ? 0 : 1;
}
