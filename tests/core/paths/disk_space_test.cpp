#include "app/core/paths/disk_space.h"
#include "app/core/errors/virel_exception.h"
#include "tests/support/coro.h"

#include <QDir>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace virel {
namespace {

class FixedSpace final : public FreeSpaceProbe {
  public:
    explicit FixedSpace(std::optional<qint64> free) : free_(free) {}
    std::optional<qint64> freeBytes(const QString& absolutePath) const override {
        asked = absolutePath;
        return free_;
    }
    mutable QString asked;

  private:
    std::optional<qint64> free_;
};

QString failureOf(QCoro::Task<void> task) {
    try {
        test::await(std::move(task));
    } catch (const StateError& e) {
        return e.message();
    }
    return QStringLiteral("none");
}

constexpr qint64 MiB = 1048576;

TEST(DiskSpace, TooLittleFreeSpaceFailsAndNamesBothSizes) {
    auto probe = std::make_shared<FixedSpace>(150 * MiB);
    EXPECT_EQ(failureOf(DiskSpace::assertWritable(QStringLiteral("/tmp/x.bin"), DiskSpace::defaultReserve, probe)),
              QStringLiteral("磁盘空间不足（剩余 150 MB，需要 ≥ 200 MB）"));
    EXPECT_EQ(probe->asked, QStringLiteral("/tmp/x.bin"));
    // Megabytes are rounded to the nearest whole number.
    auto almost = std::make_shared<FixedSpace>(MiB * 3 / 2);
    EXPECT_EQ(failureOf(DiskSpace::assertWritable(QStringLiteral("/tmp"), 5 * MiB - MiB / 2 + 1, almost)),
              QStringLiteral("磁盘空间不足（剩余 2 MB，需要 ≥ 5 MB）"));
}

TEST(DiskSpace, EnoughOrUnknownSpacePasses) {
    EXPECT_EQ(failureOf(DiskSpace::assertWritable(QStringLiteral("/tmp"), 200 * MiB,
                                                  std::make_shared<FixedSpace>(200 * MiB))),
              QStringLiteral("none"));
    EXPECT_EQ(failureOf(DiskSpace::assertWritable(QStringLiteral("//share/x"), 200 * MiB,
                                                  std::make_shared<FixedSpace>(std::nullopt))),
              QStringLiteral("none"));
    EXPECT_EQ(test::await(DiskSpace::freeBytesFor(QStringLiteral("rel/x"), std::make_shared<FixedSpace>(7))), 7);
}

TEST(DiskSpace, TheFileSystemAnswersForPathsThatDoNotExistYet) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("not/yet/there.bin"));
    const std::optional<qint64> free = test::await(DiskSpace::freeBytesFor(target));
    ASSERT_TRUE(free.has_value());
    const qint64 expected = QStorageInfo(dir.path()).bytesAvailable();
    EXPECT_GT(*free, 0);
    EXPECT_NEAR(double(*free), double(expected), 64.0 * MiB);

    EXPECT_EQ(failureOf(DiskSpace::assertWritable(target, 1)), QStringLiteral("none"));
    const QString message = failureOf(DiskSpace::assertWritable(target, qint64(1) << 60));
    EXPECT_TRUE(message.startsWith(QStringLiteral("磁盘空间不足（剩余 "))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(" MB，需要 ≥ 1099511627776 MB）"))) << message.toStdString();
}

}  // namespace
}  // namespace virel
