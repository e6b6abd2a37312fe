#pragma once

#include "app/core/errors/virel_exception.h"
#include "app/data/database/virel_database.h"
#include "tests/data/database/support/memory_key_store.h"
#include "tests/support/coro.h"
#include "tests/support/file_bytes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantList>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace virel::test {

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

// The first value of the statement's first row.
inline qlonglong scalar(VirelDatabase& db, const QString& sql, const QVariantList& params = {}) {
    return await(db.select(sql, params)).first().constBegin().value().toLongLong();
}

// A second connection of the test, to see locks and committed state from outside.
class RawConnection {
  public:
    explicit RawConnection(const QString& path)
        : openCode_(sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr)) {}
    ~RawConnection() { sqlite3_close_v2(db_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // What opening the file answered: SQLITE_OK when the connection is usable.
    int openCode() const { return openCode_; }
    int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  private:
    sqlite3* db_ = nullptr;
    int openCode_;
};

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
