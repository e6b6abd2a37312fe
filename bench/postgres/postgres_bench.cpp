// Reads the same rows through PostgresAdapter (query at the 5000-row cap, and one 500-row browseTable page) and
// through a bare libpq loop in this program (PQexec, every value read), and prints the best time of each and
// the adapter's ratio to the bare loop, for bench/postgres/run. Under the page, its floor: the bare page on a
// connection of its own, run on a worker thread inside a round trip from the UI thread and back
// (bench/support/worker_hop.h), with none of the adapter's code.
//
// bench_postgres <host> <port> <user> <password> <database> <schema> <table> <runs>

#include "app/data/adapters/postgres/postgres_adapter.h"
#include "bench/support/worker_hop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <libpq-fe.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

namespace {

using namespace virel;

// The bare client: the same statement, the whole result at once, every value touched.
struct BareLoop {
    PGconn* conn = nullptr;

    BareLoop(const QStringList& a) {
        const QByteArray host = a[0].toUtf8(), port = a[1].toUtf8(), user = a[2].toUtf8(), password = a[3].toUtf8(),
                         db = a[4].toUtf8();
        const char* keys[] = {"host", "port", "user", "password", "dbname", "sslmode", "sslrootcert", nullptr};
        const char* values[] = {host.constData(), port.constData(), user.constData(), password.constData(),
                                db.constData(),   "require",        "/dev/null/none", nullptr};
        conn = PQconnectdbParams(keys, values, 0);
    }
    ~BareLoop() { PQfinish(conn); }

    // Milliseconds for one statement; cells counts the values read.
    double run(const QByteArray& sql, qint64& cells) {
        QElapsedTimer t;
        t.start();
        PGresult* r = PQexec(conn, sql.constData());
        size_t bytes = 0;
        const int rows = PQntuples(r), columns = PQnfields(r);
        for (int i = 0; i < rows; ++i) {
            for (int c = 0; c < columns; ++c) {
                if (!PQgetisnull(r, i, c)) bytes += size_t(PQgetlength(r, i, c)) + size_t(PQgetvalue(r, i, c)[0] != 0);
                ++cells;
            }
        }
        PQclear(r);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (bytes == 0) cells = -1;
        return ms;
    }
};

// Until the rows held here are their only copy. The connection's thread may drop the copy in its future's result
// store a moment after this thread has resumed: the rows would then be freed there, outside the timed window.
void waitUntilAlone(const DbCellRows& rows) {
    while (!rows.isDetached()) std::this_thread::yield();
}

QCoro::Task<int> run(QStringList a) {
    const QString schema = a[5], table = a[6];
    const int runs = a[7].toInt();
    const QString querySql = QStringLiteral("SELECT * FROM %1.%2").arg(schema, table);
    // The adapter adds the row limit to a single SELECT; the bare loop runs the text the server gets.
    const QByteArray bareQuery = (querySql + QStringLiteral(" LIMIT 5000")).toUtf8();
    const QByteArray barePage =
        QStringLiteral("SELECT * FROM \"%1\".\"%2\" LIMIT 500 OFFSET 0").arg(schema, table).toUtf8();

    PostgresAdapter adapter;
    BareLoop bare(a);
    if (PQstatus(bare.conn) != CONNECTION_OK) {
        std::fprintf(stderr, "bare connect: %s", PQerrorMessage(bare.conn));
        co_return 1;
    }
    try {
        QCoro::Task<void> connecting = adapter.connect(false, a[4], a[0], a[3], a[1].toInt(), a[2]);
        co_await std::move(connecting);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "adapter connect: %s\n", qPrintable(errorText(e)));
        co_return 1;
    }

    // The floor's connection is opened, used and closed on the worker's thread only.
    Worker hopWorker(QStringLiteral("bench hop"));
    std::unique_ptr<BareLoop> onWorker;
    bench::WorkerHop opening{hopWorker, [&] { onWorker = std::make_unique<BareLoop>(a); }};
    co_await opening;
    if (PQstatus(onWorker->conn) != CONNECTION_OK) {
        std::fprintf(stderr, "worker connect: %s", PQerrorMessage(onWorker->conn));
        co_return 1;
    }

    double bestQuery = std::numeric_limits<double>::max(), bestBareQuery = bestQuery, bestPage = bestQuery,
           bestBarePage = bestQuery, bestFloor = bestQuery;
    qint64 queryCells = 0, pageCells = 0;
    // Warm both paths first; then they take turns, so a change in the machine's load touches both alike.
    for (int i = -2; i < runs; ++i) {
        // Each side's rows are freed inside its timed window, the adapter's result as the bare loop's PGresult.
        QElapsedTimer t;
        t.start();
        qsizetype queryRows = 0, queryColumns = 0;
        {
            QCoro::Task<VirelQueryResult> querying = adapter.query(querySql, std::nullopt, 5000);
            const VirelQueryResult result = co_await std::move(querying);
            waitUntilAlone(result.rows);
            queryRows = result.rows.size();
            queryColumns = result.columns.size();
        }
        const double q = double(t.nsecsElapsed()) / 1e6;
        if (queryRows != 5000 || queryColumns != 8) {
            std::fprintf(stderr, "query returned %d rows of %d columns\n", int(queryRows), int(queryColumns));
            co_return 1;
        }
        qint64 cells = 0;
        const double bq = bare.run(bareQuery, cells);
        if (cells != 5000 * 8) {
            std::fprintf(stderr, "bare query read %lld cells\n", static_cast<long long>(cells));
            co_return 1;
        }
        queryCells = cells;

        t.restart();
        qsizetype pageRows = 0;
        {
            QCoro::Task<DbBrowsePage> browsing =
                adapter.browseTable({}, std::nullopt, false, {}, 500, 0, schema, table);
            const DbBrowsePage page = co_await std::move(browsing);
            waitUntilAlone(page.rows);
            pageRows = page.rows.size();
        }
        const double p = double(t.nsecsElapsed()) / 1e6;
        if (pageRows != 500) co_return 1;
        cells = 0;
        const double bp = bare.run(barePage, cells);
        pageCells = cells;
        t.restart();
        qint64 floorCells = 0;
        bench::WorkerHop paging{hopWorker, [&] { onWorker->run(barePage, floorCells); }};
        co_await paging;
        const double f = double(t.nsecsElapsed()) / 1e6;
        if (floorCells != cells) co_return 1;
        if (i < 0) continue;
        bestFloor = std::min(bestFloor, f);
        bestQuery = std::min(bestQuery, q);
        bestBareQuery = std::min(bestBareQuery, bq);
        bestPage = std::min(bestPage, p);
        bestBarePage = std::min(bestBarePage, bp);
    }
    // The fixed cost of one statement (the trip to the connection's thread and back, the race, the records),
    // for reading the two ratios above.
    double bestTrip = std::numeric_limits<double>::max(), bestBareTrip = bestTrip;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QCoro::Task<VirelQueryResult> one = adapter.query(QStringLiteral("SELECT 1"), std::nullopt, 1);
        co_await std::move(one);
        bestTrip = std::min(bestTrip, double(t.nsecsElapsed()) / 1e6);
        qint64 cells = 0;
        bestBareTrip = std::min(bestBareTrip, bare.run("SELECT 1 LIMIT 1", cells));
    }
    bench::WorkerHop closingFloor{hopWorker, [&] { onWorker.reset(); }};
    co_await closingFloor;
    hopWorker.close();
    QCoro::Task<void> closing = adapter.close();
    co_await std::move(closing);

    std::printf("query %lld cells: adapter %.3f ms, bare %.3f ms\n", static_cast<long long>(queryCells), bestQuery,
                bestBareQuery);
    std::printf("browse %lld cells: adapter %.3f ms, bare %.3f ms\n", static_cast<long long>(pageCells), bestPage,
                bestBarePage);
    std::printf("floor %lld cells: hop %.3f ms, bare %.3f ms\n", static_cast<long long>(pageCells), bestFloor,
                bestBarePage);
    std::printf("trip 1 cells: adapter %.3f ms, bare %.3f ms\n", bestTrip, bestBareTrip);
    std::printf("ratio query %.2f browse %.2f\n", bestQuery / bestBareQuery, bestPage / bestBarePage);
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList a = app.arguments().mid(1);
    if (a.size() != 8) {
        std::fprintf(stderr, "usage: bench_postgres <host> <port> <user> <password> <db> <schema> <table> <runs>\n");
        return 2;
    }
    int status = 1;
    QTimer::singleShot(0, [&] {
        [](QStringList args, int& out) -> QCoro::Task<void> {
            QCoro::Task<int> running = run(std::move(args));
            out = co_await std::move(running);
            QCoreApplication::quit();
        }(a, status);
    });
    app.exec();
    return status;
}
