#include "app/core/paths/path_safety.h"

#include <QDir>

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(PathSafety, IsWithin) {
    const struct {
        const char* root;
        const char* candidate;
        bool within;
    } rows[] = {
        {"/home/u/dl", "/home/u/dl", true},
        {"/home/u/dl/", "/home/u/dl", true},
        {"/home/u/dl", "/home/u/dl/a.txt", true},
        {"/home/u/dl", "/home/u/dl/sub/../b.txt", true},
        {"/home/u/dl", "/home/u/dl/../secret", false},
        {"/home/u/dl", "/home/u/dl/../../u/dl/x", true},
        {"/home/u/dl", "/home/u/dlx/a", false},
        {"/home/u/dl", "/home/u", false},
        {"/", "/etc/passwd", true},
        {"/home/u/./dl", "/home/u/dl/./x", true},
        // Letter case counts on Linux: these are two folders.
        {"/home/u/dl", "/home/u/DL/x", false},
        {"/home/u/DL", "/home/u/dl", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(PathSafety::isWithin(QString::fromUtf8(r.root), QString::fromUtf8(r.candidate)), r.within)
            << r.root << " / " << r.candidate;
    }
}

TEST(PathSafety, RelativePathsCountFromTheCurrentDirectory) {
    const QString here = QDir::currentPath();
    EXPECT_TRUE(PathSafety::isWithin(QStringLiteral("."), here + QStringLiteral("/x")));
    EXPECT_TRUE(PathSafety::isWithin(here, QStringLiteral("sub/file")));
    EXPECT_FALSE(PathSafety::isWithin(here, QStringLiteral("../file")));
    EXPECT_TRUE(PathSafety::isWithin(QStringLiteral("dl"), QStringLiteral("dl/a")));
}

}  // namespace
}  // namespace virel
