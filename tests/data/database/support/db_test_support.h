#pragma once

#include "app/core/errors/virel_exception.h"
#include "app/data/database/key_store.h"
#include "app/data/database/virel_database.h"
#include "tests/support/coro.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QPromise>
#include <QTemporaryDir>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace virel::test {

// A protected storage in memory that can be told to fail the way real keyrings do.
class MemoryKeyStore : public KeyStore {
  public:
    enum class Mode { normal, readFails, readHangs, writeFails };

    std::optional<QString> value;
    Mode mode = Mode::normal;
    int reads = 0;
    int writes = 0;

    QCoro::Task<std::optional<QString>> read(QString entry) override {
        ++reads;
        lastEntry = entry;
        if (mode == Mode::readFails) throw StateError(QStringLiteral("无法读取设备密钥: keyring is locked"));
        if (mode == Mode::readHangs) co_await neverAnswered();
        // A copy: QCoro 0.8 moves from an lvalue given to co_return.
        std::optional<QString> answer = value;
        co_return answer;
    }
    QCoro::Task<void> write(QString entry, QString text) override {
        ++writes;
        lastEntry = entry;
        if (mode == Mode::writeFails) throw StateError(QStringLiteral("无法保存设备密钥: denied"));
        value = text;
        co_return;
    }

    QString lastEntry;

  private:
    // A reply that never comes. The promises are kept (reachable) for the whole run: one that went away would
    // resume the waiting read after its store had gone.
    static QFuture<void> neverAnswered() {
        static auto* pending = new std::vector<std::unique_ptr<QPromise<void>>>();
        pending->push_back(std::make_unique<QPromise<void>>());
        pending->back()->start();
        return pending->back()->future();
    }
};

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline bool fileExists(const QString& path) { return QFileInfo::exists(path); }

// The names in the folder, sorted.
inline QStringList folderEntries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

inline int permissions(const QString& path) {
    return static_cast<int>(QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
}
inline constexpr int kMode0600 = static_cast<int>(QFile::ReadOwner | QFile::WriteOwner);
inline constexpr int kMode0700 = static_cast<int>(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

// Runs a script through the sqlite3 command-line program on a database file, for fixtures that do not come
// from the code under test.
inline void sqliteCli(const QString& file, const QString& script) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file});
    ASSERT_TRUE(p.waitForStarted()) << "sqlite3 command-line program missing";
    p.write(script.toUtf8());
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

inline QString sqliteCliQuery(const QString& file, const QString& query) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, query});
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A program folder of its own and a key store in memory, per test.
class DatabaseTest : public ::testing::Test {
  protected:
    QTemporaryDir tmp;
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();

    QString dir() const { return tmp.path() + QStringLiteral("/virel"); }
    QString working() const { return dir() + QStringLiteral("/virel.db"); }
    QString sealed() const { return dir() + QStringLiteral("/virel.db.sealed"); }

    VirelDatabase::Options options(std::chrono::milliseconds sealDelay = std::chrono::milliseconds(50)) const {
        VirelDatabase::Options o;
        o.keyStore = keys;
        o.keyTimeout = std::chrono::milliseconds(2000);
        o.sealDelay = sealDelay;
        return o;
    }

    std::shared_ptr<VirelDatabase> open() { return await(VirelDatabase::open(dir(), options())); }

    // The text of the error open fails with, or "" when it opens.
    QString openError() {
        try {
            auto db = open();
            await(db->dispose());
        } catch (const std::exception& e) {
            return errorText(e);
        }
        return {};
    }
};

}  // namespace virel::test
