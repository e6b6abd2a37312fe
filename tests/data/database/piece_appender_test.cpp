#include "app/data/database/piece_appender.h"

#include "app/core/errors/virel_exception.h"
#include "tests/support/file_size_limit.h"

#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// The disk refuses the second piece (the file size limit stands in for a full disk): the writer's error comes
// out of the caller's next call, and the appender still ends.
TEST(PieceAppenderTest, AWriteErrorOnTheWriterComesOutOfTheCallersNextCall) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    privatefiles::ReplacementFile file(dir.filePath(QStringLiteral("out")), dir.filePath(QStringLiteral("out.tmp")));
    std::optional<QString> finished, next;
    {
        const FileSizeLimit limit(6000);
        PieceAppender appender(file, 4096);
        for (int i = 0; i < 2; ++i) {
            std::fill_n(appender.nextPiece().data(), 4096, static_cast<std::uint8_t>('a' + i));
            appender.append(4096);
        }
        try {
            appender.finish();
        } catch (const StateError& e) {
            finished = e.message();
        }
        try {
            appender.nextPiece();
        } catch (const StateError& e) {
            next = e.message();
        }
    }
    ASSERT_TRUE(finished.has_value()) << "finish reported success";
    EXPECT_TRUE(finished->startsWith(QStringLiteral("cannot write "))) << finished->toStdString();
    EXPECT_EQ(next, finished);
}

}  // namespace
}  // namespace virel::test
