// Reads the same rows through MysqlAdapter and through a bare Connector/C loop in this program, on one server, and
// prints the best time of each and their ratio, for bench/mysql/run (which adds the mariadb client's figure):
// - query: "SELECT * FROM bench_rows" (5,000 rows x 8 columns) through MysqlAdapter::query into a VirelQueryResult,
//   against mysql_real_query + mysql_use_result reading every value;
// - page: a 500-row MysqlAdapter::browseTable page into a DbBrowsePage, against the same prepared statement read
//   by mysql_stmt_fetch into bound buffers.
// - floor: the bare page on a connection of its own, run on a worker thread inside a round trip from the UI thread
//   and back (bench/support/worker_hop.h): the least a call that never blocks the UI thread costs, without the
//   adapter's statement, cells, futures and race.
// Both sides use TLS; the table is filled once before the runs.
//
// bench_mysql <host> <port> <user> <password> <database> <rounds>

#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/mysql/mysql_adapter.h"
#include "bench/support/worker_hop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace virel;

constexpr int kRows = 5000;
constexpr int kPageRows = 500;
const char* kQuery = "SELECT * FROM bench_rows";
const char* kPage = "SELECT * FROM `%s`.`bench_rows` LIMIT ? OFFSET ?";

struct Args {
    QString host;
    int port = 0;
    QString user, password, database;
    int runs = 0;
};

MYSQL* bareConnect(const Args& a) {
    MYSQL* m = mysql_init(nullptr);
    const my_bool on = 1, off = 0;
    const unsigned tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &off);
    if (!mysql_real_connect(m, a.host.toUtf8().constData(), a.user.toUtf8().constData(),
                            a.password.toUtf8().constData(), a.database.toUtf8().constData(), unsigned(a.port), nullptr,
                            0)) {
        throw std::runtime_error(mysql_error(m));
    }
    return m;
}

// Every value of every row is touched, as anything that shows the rows must.
qint64 bareQuery(MYSQL* m) {
    if (mysql_real_query(m, kQuery, std::strlen(kQuery)) != 0) throw std::runtime_error(mysql_error(m));
    MYSQL_RES* r = mysql_use_result(m);
    const unsigned n = mysql_num_fields(r);
    qint64 bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        const unsigned long* lengths = mysql_fetch_lengths(r);
        for (unsigned i = 0; i < n; ++i) {
            if (row[i]) bytes += qint64(lengths[i]) + static_cast<unsigned char>(row[i][0]);
        }
    }
    mysql_free_result(r);
    return bytes;
}

qint64 barePage(MYSQL* m, const std::string& sql) {
    MYSQL_STMT* st = mysql_stmt_init(m);
    if (mysql_stmt_prepare(st, sql.data(), sql.size()) != 0) throw std::runtime_error(mysql_stmt_error(st));
    long long limit = kPageRows, offset = 0;
    MYSQL_BIND params[2] = {};
    params[0].buffer_type = MYSQL_TYPE_LONGLONG;
    params[0].buffer = &limit;
    params[1].buffer_type = MYSQL_TYPE_LONGLONG;
    params[1].buffer = &offset;
    mysql_stmt_bind_param(st, params);
    if (mysql_stmt_execute(st) != 0) throw std::runtime_error(mysql_stmt_error(st));
    MYSQL_RES* meta = mysql_stmt_result_metadata(st);
    const unsigned n = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    std::vector<MYSQL_BIND> out(n);
    std::vector<std::vector<char>> buffers(n);
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n);
    for (unsigned i = 0; i < n; ++i) {
        out[i] = MYSQL_BIND{};
        buffers[i].resize(std::max<unsigned long>(fields[i].length, 64) + 1);
        out[i].buffer_type = fields[i].type;
        out[i].buffer = buffers[i].data();
        out[i].buffer_length = static_cast<unsigned long>(buffers[i].size());
        out[i].length = &lengths[i];
        out[i].is_null = &nulls[i];
    }
    mysql_stmt_bind_result(st, out.data());
    qint64 bytes = 0;
    for (;;) {
        const int rc = mysql_stmt_fetch(st);
        if (rc == MYSQL_NO_DATA) break;
        if (rc == 1) throw std::runtime_error(mysql_stmt_error(st));
        for (unsigned i = 0; i < n; ++i) {
            if (!nulls[i]) bytes += qint64(lengths[i]) + static_cast<unsigned char>(buffers[i][0]);
        }
    }
    mysql_free_result(meta);
    mysql_stmt_close(st);
    return bytes;
}

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void report(const char* what, double ours, double bare) {
    std::printf("%s adapter %.3f bare %.3f ratio %.2f\n", what, ours, bare, ours / bare);
}

QCoro::Task<int> run(Args a) {
    MysqlAdapter adapter;
    try {
        QCoro::Task<void> connecting = adapter.connect(false, a.database, a.host, a.password, a.port, a.user);
        co_await std::move(connecting);
        QCoro::Task<VirelQueryResult> filling = adapter.query(
            QStringLiteral("DROP TABLE IF EXISTS bench_rows; "
                           "CREATE TABLE bench_rows (id INT PRIMARY KEY, qty INT, total BIGINT, ratio DOUBLE, "
                           "name VARCHAR(40), created DATETIME, price DECIMAL(12,2), note TEXT); "
                           "INSERT INTO bench_rows SELECT seq, seq % 97, seq * 1000003, seq / 7, "
                           "CONCAT('customer-', seq), '2024-01-01 00:00:00' + INTERVAL seq MINUTE, seq / 3, "
                           "REPEAT('n', seq % 60) FROM seq_1_to_5000"),
            std::nullopt);
        co_await std::move(filling);

        MYSQL* bare = bareConnect(a);
        const std::string page = QString::asprintf(kPage, a.database.toUtf8().constData()).toStdString();
        double bestOursQuery = 1e18, bestBareQuery = 1e18, bestOursPage = 1e18, bestBarePage = 1e18, bestFloor = 1e18;
        // The floor's connection is opened, used and closed on the worker's thread only.
        Worker hopWorker(QStringLiteral("bench hop"));
        MYSQL* onWorker = nullptr;
        bench::WorkerHop opening{hopWorker, [&] { onWorker = bareConnect(a); }};
        co_await opening;
        qint64 sink = 0;
        // Each side makes one call per turn and the sides alternate, so that a change in the machine's load touches
        // both alike and neither finds its thread warm from a call of its own just before. Each side's rows are
        // freed inside its timed window, the adapter's result as the bare loop's.
        for (int round = 0; round < a.runs; ++round) {
            QElapsedTimer t;
            t.start();
            {
                QCoro::Task<VirelQueryResult> querying =
                    adapter.query(QString::fromUtf8(kQuery), std::nullopt, MysqlAdapter::maxQueryRows);
                const VirelQueryResult r = co_await std::move(querying);
                if (r.rows.size() != kRows || r.columns.size() != 8)
                    throw std::runtime_error("query returned too little");
            }
            bestOursQuery = std::min(bestOursQuery, ms(t));

            t.start();
            sink += bareQuery(bare);
            bestBareQuery = std::min(bestBareQuery, ms(t));

            t.start();
            {
                QCoro::Task<DbBrowsePage> browsing = adapter.browseTable({}, std::nullopt, false, a.database, {},
                                                                         kPageRows, 0, QStringLiteral("bench_rows"));
                const DbBrowsePage p = co_await std::move(browsing);
                if (p.rows.size() != kPageRows) throw std::runtime_error("page returned too little");
            }
            bestOursPage = std::min(bestOursPage, ms(t));

            t.start();
            sink += barePage(bare, page);
            bestBarePage = std::min(bestBarePage, ms(t));

            t.start();
            bench::WorkerHop paging{hopWorker, [&] { sink += barePage(onWorker, page); }};
            co_await paging;
            bestFloor = std::min(bestFloor, ms(t));
        }
        mysql_close(bare);
        bench::WorkerHop closing{hopWorker, [&] { mysql_close(onWorker); }};
        co_await closing;
        hopWorker.close();
        std::printf("checksum %lld\n", static_cast<long long>(sink));
        report("query", bestOursQuery, bestBareQuery);
        report("page", bestOursPage, bestBarePage);
        report("floor", bestFloor, bestBarePage);
        QCoro::Task<void> closingAdapter = adapter.close();
        co_await std::move(closingAdapter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(e)));
        co_return 1;
    }
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: bench_mysql host port user password database runs\n");
        return 2;
    }
    const Args a{args[0], args[1].toInt(), args[2], args[3], args[4], args[5].toInt()};
    int status = 1;
    QTimer::singleShot(0, [&] {
        [](Args a, int& out) -> QCoro::Task<void> {
            QCoro::Task<int> work = run(std::move(a));
            out = co_await std::move(work);
            QCoreApplication::quit();
        }(a, status);
    });
    app.exec();
    DbWorkerConnection::waitUntilAllClosed(std::chrono::seconds(5));
    return status;
}
