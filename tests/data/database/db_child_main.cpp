// A separate process for the tests that kill a running vault: it opens the database in a folder with the real
// keyring and reports on stdout when a commit has reached the sealed file, so the test can kill it at that
// moment (or while a seal is being written) and look at what a restart finds.
//
//   db_child --dir D --service S --mode open             open, report "opened" or "error: <text>", dispose
//   db_child --dir D --service S --mode commit-and-hold  commit one row, report "sealed" once it is sealed, wait
//   db_child --dir D --service S --mode big-then-commits --mib N
//       commit one row of N MiB, report "sealed"; then commit one more row for every line read from stdin

#include "app/core/errors/virel_exception.h"
#include "app/data/database/qt_keychain_store.h"
#include "app/data/database/virel_database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <unistd.h>
#include <cstdio>
#include <memory>

namespace {

using virel::VirelDatabase;

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Queued at the call: rows inserted one after another commit in that order.
QCoro::Task<void> insertRow(VirelDatabase& db, const QString& id, const QString& name) {
    return db.execute(QStringLiteral("INSERT INTO folders(id, name) VALUES (?, ?)"), {id, name});
}

void reportWhenSealed(VirelDatabase* db) {
    auto check = [db] {
        if (db->sealScheduler().isUpToDate()) {
            say(QStringLiteral("sealed"));
            return true;
        }
        return false;
    };
    if (check()) return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(db, &VirelDatabase::sealed, db, [check, connection] {
        if (check()) QObject::disconnect(*connection);
    });
}

QCoro::Task<int> run(QString dir, QString service, QString mode, int mib) {
    VirelDatabase::Options options;
    options.keyStore = std::make_shared<virel::QtKeychainStore>(service);
    options.keyTimeout = std::chrono::milliseconds(20000);
    std::shared_ptr<VirelDatabase> db;
    try {
        QCoro::Task<std::shared_ptr<VirelDatabase>> opening = VirelDatabase::open(dir, options);
        db = co_await opening;
    } catch (const std::exception& e) {
        say(QStringLiteral("error: ") + virel::errorText(e));
        co_return 1;
    }
    if (mode == QLatin1String("open")) {
        say(QStringLiteral("opened"));
        QCoro::Task<void> disposing = db->dispose();
        co_await disposing;
        co_return 0;
    }
    if (mode == QLatin1String("commit-and-hold")) {
        QCoro::Task<void> inserting = insertRow(*db, QStringLiteral("committed"), QStringLiteral("before the kill"));
        co_await inserting;
    } else {
        QByteArray noise(mib * 512 * 1024, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QCoro::Task<void> inserting = insertRow(*db, QStringLiteral("big"), QString::fromLatin1(noise.toHex()));
        co_await inserting;
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, db.get());
        auto count = std::make_shared<int>(0);
        QObject::connect(input, &QSocketNotifier::activated, db.get(), [db = db.get(), count] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\n') insertRow(*db, QStringLiteral("row-%1").arg(++*count), QStringLiteral("later"));
            }
        });
    }
    reportWhenSealed(db.get());
    // Held until the test kills the process.
    static std::shared_ptr<VirelDatabase> keep;
    keep = db;
    co_return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"dir", "program folder", "dir"},
                       {"service", "keyring service", "service"},
                       {"mode", "what to do", "mode"},
                       {"mib", "size of the big row", "mib", "32"}});
    parser.process(app);
    int code = -1;
    auto task = [&]() -> QCoro::Task<void> {
        QCoro::Task<int> running =
            run(parser.value("dir"), parser.value("service"), parser.value("mode"), parser.value("mib").toInt());
        code = co_await running;
        if (code >= 0) QCoreApplication::exit(code);
    };
    QTimer::singleShot(0, [&] { task(); });
    return app.exec();
}
