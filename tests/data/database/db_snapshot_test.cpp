#include "app/data/database/db_snapshot.h"
#include "app/data/database/db_file_seal.h"
#include "app/data/database/private_files.h"
#include "app/data/database/seal_codec.h"
#include "tests/data/database/support/db_test_support.h"
#include "tests/support/file_size_limit.h"

#include <optional>

namespace virel::test {
namespace {

// The test's own connection to a file, for the writer and the readers beside the image.
class Sqlite {
  public:
    explicit Sqlite(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, kFlags, nullptr);
    }
    ~Sqlite() { sqlite3_close_v2(db_); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void exec(const QString& sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << sql.toStdString() << ": " << (error != nullptr ? error : "");
        sqlite3_free(error);
    }
    QString text(const QString& sql) {
        sqlite3_stmt* stmt = nullptr;
        QString value;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        return value;
    }

  private:
    static constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db_ = nullptr;
};

// Rows of 3,000 random bytes each: a file of several seal pieces, its pages spread over the log.
QString insertRows(int count, int tag) {
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO t SELECT %2, randomblob(3000) FROM n;")
        .arg(count)
        .arg(tag);
}

// The whole image, read through a scratch buffer whose size divides no page.
QByteArray imageBytes(DbImage& image) {
    QByteArray bytes;
    crypto::Bytes scratch(10007);
    while (static_cast<std::size_t>(bytes.size()) < image.size()) {
        const crypto::ByteView piece = image.read(static_cast<std::size_t>(bytes.size()), scratch);
        if (piece.empty()) break;
        bytes.append(reinterpret_cast<const char*>(piece.data()), static_cast<qsizetype>(piece.size()));
    }
    return bytes;
}

class DbImageTest : public DatabaseTest {
  protected:
    void SetUp() override {
        privatefiles::ensurePrivateDir(dir());
        writer.emplace(working());
        writer->exec(QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE t (tag INTEGER, b BLOB);"));
        writer->exec(insertRows(600, 1));
    }

    // What an image holds, opened as a database of its own: "<rows>/<rows of the tag>/<integrity check>".
    QString contentOf(const QByteArray& bytes, int tag) {
        const QString copy = tmp.path() + QStringLiteral("/image-%1.db").arg(++copies);
        writeFile(copy, bytes);
        Sqlite opened(copy);
        return opened.text(QStringLiteral("SELECT count(*) || '/' || sum(tag = %1) FROM t").arg(tag)) + '/' +
               opened.text(QStringLiteral("PRAGMA integrity_check"));
    }

    std::optional<Sqlite> writer;
    int copies = 0;
};

TEST_F(DbImageTest, ReadsTheMainFileWhoseStateStaysWhileTheWriterCommitsAndCheckpoints) {
    // Part of the first rows still sits in the log: the image's own checkpoint moves it to the main file.
    writer->exec(QStringLiteral("UPDATE t SET tag = 2 WHERE rowid % 3 = 0;"));
    DbImage image = DbImage::take(working());
    EXPECT_TRUE(image.readsMainFile());

    // Meanwhile the writer changes most pages, and a checkpoint tries to move its frames into the main file.
    writer->exec(QStringLiteral("DELETE FROM t WHERE tag = 1;") + insertRows(400, 3));
    writer->exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE);"));
    EXPECT_EQ(contentOf(imageBytes(image), 2), QStringLiteral("600/200/ok"));
}

TEST_F(DbImageTest, CopiesThePagesWhenAReaderKeepsTheLogFromTheMainFile) {
    // A reader's snapshot from before the last commit: no checkpoint may copy that commit's frames.
    Sqlite reader(working());
    reader.exec(QStringLiteral("BEGIN; SELECT count(*) FROM t;"));
    writer->exec(insertRows(300, 2));

    DbImage image = DbImage::take(working());
    EXPECT_FALSE(image.readsMainFile());
    writer->exec(insertRows(300, 3));
    EXPECT_EQ(contentOf(imageBytes(image), 2), QStringLiteral("900/300/ok"));
    reader.exec(QStringLiteral("COMMIT;"));
}

TEST_F(DbImageTest, SealOfEitherImageOpensToItsBytes) {
    const crypto::SecretBuffer key = crypto::SecretBuffer::random(32);
    const DbFileSeal seal(dir(), keys);
    for (const bool holdLog : {false, true}) {
        Sqlite reader(working());
        if (holdLog) {
            reader.exec(QStringLiteral("BEGIN; SELECT count(*) FROM t;"));
            writer->exec(insertRows(10, 4));
        }
        DbImage image = DbImage::take(working());
        ASSERT_EQ(image.readsMainFile(), !holdLog);
        ASSERT_GT(image.size(), DbFileSeal::kSealPiece);
        const QByteArray plain = imageBytes(image);
        seal.sealImage(key, image);

        PlainBuffer file = privatefiles::readAll(sealed());
        const crypto::AesGcmBox box;
        const crypto::MutableByteView opened = dbseal::openInPlace(box, key, file.mutableView());
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(opened.data()), static_cast<qsizetype>(opened.size())),
                  plain)
            << holdLog;
        if (holdLog) reader.exec(QStringLiteral("COMMIT;"));
    }
}

// The disk refuses the seal's second piece (here the file size limit, as a full disk would): the seal fails with
// the writer's error, and the file sealed before stays whole.
TEST_F(DbImageTest, AWriteThatFailsMidSealFailsTheSealAndKeepsTheFileSealedBefore) {
    const crypto::SecretBuffer key = crypto::SecretBuffer::random(32);
    const DbFileSeal seal(dir(), keys);
    writeFile(sealed(), "the sealed file before");
    DbImage image = DbImage::take(working());
    ASSERT_GT(image.size(), DbFileSeal::kSealPiece + 4096);

    std::optional<QString> error;
    {
        const FileSizeLimit limit(DbFileSeal::kSealPiece + 4096);
        try {
            seal.sealImage(key, image);
        } catch (const StateError& e) {
            error = e.message();
        }
    }
    ASSERT_TRUE(error.has_value()) << "the seal reported success";
    EXPECT_TRUE(error->startsWith(QStringLiteral("cannot write "))) << error->toStdString();
    EXPECT_EQ(readFile(sealed()), QByteArray("the sealed file before"));
}

}  // namespace
}  // namespace virel::test
