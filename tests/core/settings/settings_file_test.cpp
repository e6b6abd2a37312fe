/*
 * Checks reading and writing of the settings file on a real folder. Reading answers with an empty
 * optional for whatever can't be used and doesn't throw, while a failed write throws and must
 * leave the previous file as it was. Folder and file are private to their owner, which the tests
 * read from the mode bits.
 */
#include "app/core/settings/settings_file.h"
#include "app/core/errors/virel_exception.h"
#include "tests/core/settings/settings_test_util.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_app_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace virel {
namespace {

using virel::Appearance;

// Builds the expected path by hand, so that settingsFilePath() is compared with something other
// than itself.
class SettingsFileTest : public test::AppSupportTest {
  protected:
    QString path() const { return support.virelDir() + QStringLiteral("/settings.json"); }
};

// Keeps the permission bits and drops the file type. If stat() fails, the test is marked as failed
// and the zeroed struct gives 0.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

TEST_F(SettingsFileTest, PathIsTheProgramFolderUnderApplicationSupport) { EXPECT_EQ(settingsFilePath(), path()); }

// Covers empty and cut-off text, wrong top-level types, a wrong type on a number key and bytes
// that are not UTF-8. White space around the object is allowed.
TEST_F(SettingsFileTest, ReadsOnlyWholeValidObjects) {
    QDir().mkpath(support.virelDir());
    EXPECT_FALSE(readSettingsFile(path()).has_value());  // no file
    const struct {
        const char* text;
        bool loads;
    } cases[] = {
        {"", false},
        {"{\"queryMaxRows\": 5", false},
        {"[]", false},
        {"\"light\"", false},
        {"{\"queryMaxRows\": \"750\", \"appearance\": \"light\"}", false},
        {"\xff\xfe{}", false},
        {"{\"appearance\": \"light\"}", true},
        {"  {\"queryMaxRows\": 750.9}\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::writeFile(path(), c.text);
        EXPECT_EQ(readSettingsFile(path()).has_value(), c.loads);
    }
}

TEST_F(SettingsFileTest, WriteCreatesPrivateFolderAndFile) {
    ASSERT_FALSE(QFileInfo::exists(support.virelDir()));
    const AppSettings s = AppSettings{}.copyWith({.appearance = Appearance::soft});
    writeSettingsFile(path(), s.toFileText());
    EXPECT_EQ(test::readFile(path()), s.toFileText());
    EXPECT_EQ(modeOf(support.virelDir()), 0700u);
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(readSettingsFile(path()), s);
}

TEST_F(SettingsFileTest, ReplacingAnOpenFileTightensItsMode) {
    QDir().mkpath(support.virelDir());
    test::writeFile(path(), "{}");
    // Starts at 0644, so a write that kept the old mode would be noticed.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    writeSettingsFile(path(), AppSettings{}.toFileText());
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(test::readFile(path()), test::goldenSettings("settings_defaults.json"));
}

TEST_F(SettingsFileTest, WriteThatFailsMidwayLeavesTheOldFileWhole) {
    const QByteArray old = AppSettings{}.toFileText();
    writeSettingsFile(path(), old);
    // Longer than the limit below, so the write stops part way.
    const QByteArray next = AppSettings::forPreset(SettingsPreset::pro, Appearance::light).toFileText();
    // If the text fitted within the limit, the write would succeed and the test would prove
    // nothing.
    ASSERT_GT(next.size(), 100);
    {
        // The block ends the limit before the last write, which needs more than 100 bytes.
        test::FileSizeLimit limit(100);
        EXPECT_THROW(writeSettingsFile(path(), next), StateError);
    }
    EXPECT_EQ(test::readFile(path()), old);
    // Hidden files are listed too, so a half-written temporary file left behind would show.
    EXPECT_EQ(QDir(support.virelDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});

    writeSettingsFile(path(), next);  // the next successful write replaces the file completely
    EXPECT_EQ(test::readFile(path()), next);
}

}  // namespace
}  // namespace virel
