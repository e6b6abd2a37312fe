/*
 * Checks the object that holds the current settings in memory and keeps settings.json in step with
 * them. Construction already starts a load, so a test that needs a file writes it before creating
 * the notifier. An update changes the state and sends its signals at once, while the future it
 * returns ends after the write. The tests wait on these futures and then compare the file's bytes
 * or open a second notifier on the same file.
 */
#include "app/core/settings/app_settings_notifier.h"
#include "app/core/settings/screenshot_protection.h"
#include "tests/core/settings/settings_test_util.h"
#include "tests/support/temp_app_support.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace virel {
namespace {

using virel::Appearance;

class AppSettingsNotifierTest : public test::AppSupportTest {
  protected:
    QString path() const { return support.virelDir() + QStringLiteral("/settings.json"); }
    // The folder doesn't exist when a test begins, so it is made first. This member hides the
    // helper of the same name, hence the qualified call.
    void writeFile(const QByteArray& text) {
        QDir().mkpath(support.virelDir());
        test::writeFile(path(), text);
    }
};

TEST_F(AppSettingsNotifierTest, StartsWithDefaultsAndLoadsTheFile) {
    writeFile(R"({"queryMaxRows": 750.9, "appearance": "light", "hostMetricsPollSec": 1})");
    AppSettingsNotifier settings;
    // Events have not run yet, so the defaults show although a file is there.
    EXPECT_EQ(settings.state(), AppSettings{});
    EXPECT_EQ(settings.settingsFile(), path());
    // The spy has to be in place before the wait, during which the loaded values arrive.
    QSignalSpy appearance(&settings, &AppSettingsNotifier::appearanceChanged);
    ASSERT_TRUE(test::finishes(settings.ensureLoaded()));
    // Values pass through the reading rules on their way in: 750.9 loses its fraction and a
    // polling period of 1 is raised to 3.
    EXPECT_EQ(settings.state(),
              AppSettings{}.copyWith({.queryMaxRows = 750, .hostMetricsPollSec = 3, .appearance = Appearance::light}));
    // The load begun by the constructor and the call to ensureLoaded() together announce the
    // appearance once.
    ASSERT_EQ(appearance.count(), 1);
    EXPECT_TRUE(appearance.at(0).at(1).toBool()) << "the appearance came from the file";
    EXPECT_FALSE(settings.ensureLoaded().isCanceled());
}

// A number given as text, broken JSON and a top level that is no object all count as a bad file.
// The first case also has a valid appearance, which must not be taken over on its own.
TEST_F(AppSettingsNotifierTest, BadFilesLeaveTheDefaults) {
    for (const char* text : {R"({"queryMaxRows": "500", "appearance": "light"})", "{not json", "[1, 2]"}) {
        SCOPED_TRACE(text);
        writeFile(text);
        AppSettingsNotifier settings;
        QSignalSpy changed(&settings, &AppSettingsNotifier::changed);
        ASSERT_TRUE(test::finishes(settings.ensureLoaded()));
        EXPECT_EQ(settings.state(), AppSettings{});
        test::drainEvents();  // the constructor's load as well
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(AppSettingsNotifierTest, UpdateIsOnDiskInTheExactFormatWhenItCompletes) {
    AppSettingsNotifier settings;
    ASSERT_TRUE(test::finishes(settings.ensureLoaded()));
    ASSERT_FALSE(QFileInfo::exists(support.virelDir()));  // created by the first write, not by loading

    QSignalSpy changed(&settings, &AppSettingsNotifier::changed);
    QSignalSpy appearance(&settings, &AppSettingsNotifier::appearanceChanged);
    // The appearance differs from the default, so the update has to send both signals. The
    // initialisers are positional and depend on the order of the fields.
    const AppSettings next{30, 13.5, false, 2000, false, 0, true, 3, Appearance::light, SettingsPreset::pro};
    QFuture<void> written = settings.update(next);
    // These checks come before the wait on purpose: the state and signals must not depend on the
    // disk.
    EXPECT_EQ(settings.state(), next);  // at once
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(appearance.count(), 1);
    EXPECT_FALSE(appearance.at(0).at(1).toBool()) << "a change, not the file";
    ASSERT_TRUE(test::finishes(written));
    EXPECT_EQ(test::readFile(path()), test::goldenSettings("settings_changed.json"));

    // A second notifier knows nothing of the first one's memory, so what it shows came from the
    // file.
    AppSettingsNotifier reopened;
    ASSERT_TRUE(test::finishes(reopened.ensureLoaded()));
    EXPECT_EQ(reopened.state(), next);
}

TEST_F(AppSettingsNotifierTest, QuickChangesEndWithTheLatestOnDisk) {
    AppSettingsNotifier settings;
    ASSERT_TRUE(test::finishes(settings.ensureLoaded()));
    // Just the last future is kept: when it ends, the newest state must be on disk, whatever
    // became of the earlier writes.
    QFuture<void> last;
    for (int rows = 1; rows <= 20; ++rows) last = settings.update(settings.state().copyWith({.queryMaxRows = rows}));
    ASSERT_TRUE(test::finishes(last));
    EXPECT_EQ(test::readFile(path()), AppSettings{}.copyWith({.queryMaxRows = 20}).toFileText());
}

// A slider dragged across its steps stores every step at once, each write queued while the one before it is
// finishing on another thread: every write completes, and the file ends with the last.
TEST_F(AppSettingsNotifierTest, ManyChangesInARowAllComplete) {
    AppSettingsNotifier settings;
    ASSERT_TRUE(test::finishes(settings.ensureLoaded()));
    std::vector<QFuture<void>> writes;
    for (int round = 0; round < 50; ++round) {
        for (int rows = 1; rows <= 20; ++rows) {
            // The values run from 1 to 1000 without a repeat; the last is 49 * 20 + 20.
            writes.push_back(settings.update(settings.state().copyWith({.queryMaxRows = round * 20 + rows})));
        }
        // Lets events through between rounds, so that work handed to this thread mixes with new
        // updates.
        QCoreApplication::processEvents();
    }
    for (QFuture<void>& write : writes) ASSERT_TRUE(test::finishes(write));
    EXPECT_EQ(test::readFile(path()), AppSettings{}.copyWith({.queryMaxRows = 1000}).toFileText());
}

TEST_F(AppSettingsNotifierTest, PresetKeepsTheAppearance) {
    AppSettingsNotifier settings;
    ASSERT_TRUE(test::finishes(settings.ensureLoaded()));
    // Not waited for: the preset must build on the state in memory, and its own write must come
    // out last.
    settings.update(settings.state().copyWith({.appearance = Appearance::light}));
    ASSERT_TRUE(test::finishes(settings.applyPreset(SettingsPreset::simple)));
    EXPECT_EQ(settings.state().appearance, Appearance::light);
    EXPECT_EQ(settings.state().terminalFontSize, 15.0);
    EXPECT_EQ(settings.state(), AppSettings::forPreset(SettingsPreset::simple, Appearance::light));
    EXPECT_EQ(test::readFile(path()), settings.state().toFileText());
}

TEST_F(AppSettingsNotifierTest, ChangeBeforeTheFileIsKnownWritesNothing) {
    // The function supplies the path of the file. Without a path the settings live in memory
    // alone, and an update still completes instead of hanging.
    AppSettingsNotifier settings([] { return std::optional<QString>(); });
    ASSERT_TRUE(test::finishes(settings.ensureLoaded()));
    EXPECT_FALSE(settings.settingsFile().has_value());
    ASSERT_TRUE(test::finishes(settings.update(AppSettings{}.copyWith({.queryMaxRows = 5}))));
    EXPECT_EQ(settings.state().queryMaxRows, 5);
    EXPECT_FALSE(QFileInfo::exists(support.virelDir()));
}

// The loads started at construction read the old file; a change made meanwhile must not be undone by them.
TEST_F(AppSettingsNotifierTest, LoadFinishingAfterAChangeDoesNotUndoIt) {
    writeFile(AppSettings{}.copyWith({.queryMaxRows = 500}).toFileText());
    AppSettingsNotifier settings;
    std::vector<AppSettings> seen;
    // Records the state at every signal, so a brief return of the old values would be noticed even
    // if the final state were right.
    QObject::connect(&settings, &AppSettingsNotifier::changed, [&] { seen.push_back(settings.state()); });
    const AppSettings mine = AppSettings{}.copyWith({.appearance = Appearance::soft});
    // No events run between construction and this call, so the load's result can arrive only after
    // the change.
    QFuture<void> written = settings.update(mine);
    ASSERT_TRUE(test::finishes(settings.ensureLoaded()));
    ASSERT_TRUE(test::finishes(written));
    test::drainEvents();
    EXPECT_EQ(settings.state(), mine);
    for (const AppSettings& s : seen) EXPECT_EQ(s, mine);
    EXPECT_EQ(test::readFile(path()), mine.toFileText());
}

TEST_F(AppSettingsNotifierTest, FailedWriteKeepsTheChangeInMemoryAndTheOldFile) {
    writeFile(AppSettings{}.toFileText());
    AppSettingsNotifier settings;
    ASSERT_TRUE(test::finishes(settings.ensureLoaded()));
    // The folder turned into a file: nothing can be written there.
    QFile::remove(path());
    // rmdir() removes only an empty folder, which is why the file had to go first.
    QDir().rmdir(support.virelDir());
    test::writeFile(support.virelDir(), "not a folder");
    // The future must end even though the write can't succeed; finishes() tells that it ended, not
    // how.
    ASSERT_TRUE(test::finishes(settings.update(AppSettings{}.copyWith({.queryMaxRows = 42}))));
    EXPECT_EQ(settings.state().queryMaxRows, 42);
    EXPECT_EQ(test::readFile(support.virelDir()), "not a folder");
}

}  // namespace
}  // namespace virel
