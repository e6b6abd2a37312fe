/*
 * Runs a copy of the built runner as a child process and checks its exit code and error output
 * when the application module cannot be loaded. Copying it to an empty temporary folder lets each
 * test decide what lies under data beside it.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct RunResult {
    int code;
    QString err;
};

RunResult runIn(const QString& dir) {
    QProcess p;
    p.start(dir + QStringLiteral("/virel"), {});
    p.waitForFinished(20000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

QString copyRunner(const QTemporaryDir& dir) {
    const QString target = dir.path() + QStringLiteral("/virel");
    QFile::copy(QStringLiteral(VIREL_DIST_DIR "/virel"), target);
    // QProcess can start the copy only if its owner may execute it.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir.path();
}

TEST(Runner, AMissingModuleIsAClearErrorWithExitCode1) {
    QTemporaryDir dir;
    const auto r = runIn(copyRunner(dir));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("cannot load the application module")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("/data/app.so")) << r.err.toStdString();
}

TEST(Runner, ABrokenModuleIsAClearErrorWithExitCode1) {
    QTemporaryDir dir;
    copyRunner(dir);
    QDir(dir.path()).mkdir(QStringLiteral("data"));
    QFile f(dir.path() + QStringLiteral("/data/app.so"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain text in place of a shared library: here the file exists, so the failure comes from its
    // content.
    f.write("not an ELF file");
    f.close();
    const auto r = runIn(dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("cannot load the application module")) << r.err.toStdString();
}

}  // namespace
