#include "app/core/paths/sftp_path.h"
#include "app/core/errors/virel_exception.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(SftpPath, Normalize) {
    const std::pair<const char*, const char*> rows[] = {
        {"", "/"},
        {"..", "/"},
        {"/../..", "/"},
        {"\\srv\\www\\", "/srv/www"},
        {"/a/./b/../c", "/a/c"},
        {"srv//www/", "/srv/www"},
        {"/a/b/../../..", "/"},
        {"/a b/c ", "/a b/c "},
        {" /srv", "/ /srv"},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(SftpPath::normalize(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(SftpPath, TypedInputIsTrimmedFirst) {
    EXPECT_EQ(SftpPath::normalizeTyped(QStringLiteral("  /srv/www/ \n")), QStringLiteral("/srv/www"));
    EXPECT_EQ(SftpPath::normalizeTyped(QStringLiteral("   ")), QStringLiteral("/"));
    EXPECT_EQ(SftpPath::normalizeTyped(QStringLiteral(" srv\\logs ")), QStringLiteral("/srv/logs"));
}

// A local file "a " uploaded next to a remote "a" must not replace it: the path join built stays exact.
TEST(SftpPath, JoinKeepsBlanksAndTheyStayThroughNormalize) {
    const QString p = SftpPath::join(QStringLiteral("/data"), QStringLiteral("a "));
    EXPECT_EQ(p, QStringLiteral("/data/a "));
    EXPECT_EQ(SftpPath::normalize(p), QStringLiteral("/data/a "));
    EXPECT_EQ(SftpPath::basename(p), QStringLiteral("a "));
    EXPECT_EQ(SftpPath::join(QStringLiteral("/data"), QStringLiteral(" b")), QStringLiteral("/data/ b"));
    EXPECT_NE(SftpPath::normalize(p), SftpPath::join(QStringLiteral("/data"), QStringLiteral("a")));
}

TEST(SftpPath, JoinNamesAndItsErrors) {
    EXPECT_EQ(SftpPath::join(QStringLiteral("/"), QStringLiteral("x.txt")), QStringLiteral("/x.txt"));
    EXPECT_EQ(SftpPath::join(QStringLiteral("/srv/./www/"), QStringLiteral("i.html")),
              QStringLiteral("/srv/www/i.html"));
    EXPECT_EQ(SftpPath::join(QStringLiteral("/srv"), QStringLiteral("/x/")), QStringLiteral("/srv/x"));
    EXPECT_EQ(SftpPath::join(QStringLiteral("/srv"), QString(255, u'n')).size(), 5 + 255);
    EXPECT_EQ(SftpPath::join(QStringLiteral("/srv"), QStringLiteral("😀").repeated(255)).size(), 5 + 510);

    const QString separators = QStringLiteral("文件名不允许包含路径分隔或 . / ..");
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("/"), QStringLiteral("文件名无效")},
        {QString(), QStringLiteral("文件名无效")},
        {QStringLiteral("\\\\"), QStringLiteral("文件名无效")},
        {QStringLiteral("a/b"), separators},
        {QStringLiteral("a\\b"), separators},
        {QStringLiteral("."), separators},
        {QStringLiteral(".."), separators},
        {QStringLiteral("../etc"), separators},
        {QString(256, u'n'), QStringLiteral("文件名过长")},
        {QStringLiteral("😀").repeated(256), QStringLiteral("文件名过长")},
        {QStringLiteral("a\nb"), QStringLiteral("文件名含非法控制字符")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("文件名含非法控制字符")},
        {QStringLiteral("tab\there"), QStringLiteral("文件名含非法控制字符")},
    };
    for (const auto& [name, message] : rows) {
        try {
            SftpPath::join(QStringLiteral("/srv"), name);
            ADD_FAILURE() << "joined " << name.toStdString();
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.message(), message) << name.toStdString();
        }
    }
    EXPECT_EQ(SftpPath::join(QStringLiteral("/srv"), QStringLiteral("del\x7f")), QStringLiteral("/srv/del\x7f"));
}

TEST(SftpPath, DirnameBasenameBreadcrumbs) {
    EXPECT_EQ(SftpPath::dirname(QStringLiteral("/etc")), QStringLiteral("/"));
    EXPECT_EQ(SftpPath::dirname(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(SftpPath::dirname(QStringLiteral("/srv/www/")), QStringLiteral("/srv"));
    EXPECT_EQ(SftpPath::basename(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(SftpPath::basename(QStringLiteral("/srv/www/")), QStringLiteral("www"));
    EXPECT_EQ(SftpPath::breadcrumbs(QStringLiteral("/")), QStringList{QStringLiteral("/")});
    EXPECT_EQ(SftpPath::breadcrumbs(QStringLiteral("srv/www")),
              (QStringList{QStringLiteral("/"), QStringLiteral("/srv"), QStringLiteral("/srv/www")}));
}

TEST(SftpPath, DangerousTargets) {
    for (const char* p : {"/", "/etc", "/etc/ssh", "/usr/local/bin", "/var/log", "/var", "/var/tmpx", "/var/tmp2/a",
                          "/root/.ssh", "/proc/1", "/lib64", "/boot/", "/home/../etc", "\\etc\\passwd", "/srv/../.."}) {
        EXPECT_TRUE(SftpPath::isDangerousTarget(QString::fromUtf8(p))) << p;
    }
    for (const char* p : {"/var/tmp", "/var/tmp/", "/var/tmp/a/b", "/home/user", "/opt", "/tmp", "/etcetera",
                          "/usrlocal", "/Etc", "/srv/etc", "/etc "}) {
        EXPECT_FALSE(SftpPath::isDangerousTarget(QString::fromUtf8(p))) << p;
    }
}

}  // namespace
}  // namespace virel
