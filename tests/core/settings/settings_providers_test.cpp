/*
 * Checks how the settings are wired into the provider container. The bootstrap future ends after
 * the settings have loaded, and a later change reaches those who watch the settings without
 * starting the bootstrap again. The notifier object stays the same throughout; its state changes,
 * and the container passes that on.
 */
#include "app/core/settings/settings_providers.h"
#include "app/core/settings/app_settings_notifier.h"
#include "tests/core/settings/settings_test_util.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_app_support.h"

#include <QDir>

#include <gtest/gtest.h>

namespace virel {
namespace {

using virel::Appearance;

// Counts builds of the provider below. Both outlive a single test, so the test that uses the count
// resets it first.
int fontBuilds = 0;

// Stands for a screen that watches the settings.
Provider<double> watchedFontProvider{"watchedFontProvider", [](ProviderRef& ref) {
                                         ++fontBuilds;
                                         return ref.watch(settingsProvider)->state().terminalFontSize;
                                     }};

class SettingsProvidersTest : public test::AppSupportTest {};

TEST_F(SettingsProvidersTest, BootstrapResolvesAfterTheSettingsLoaded) {
    // The file has to be there before the container is asked for anything, since that starts the
    // load.
    QDir().mkpath(support.virelDir());
    test::writeFile(support.virelDir() + "/settings.json", R"({"appearance": "soft", "queryMaxRows": 10})");
    ProviderContainer container;
    QFuture<void> bootstrap = container.read(appBootstrapProvider);
    ASSERT_TRUE(test::finishes(bootstrap));
    auto settings = container.read(settingsProvider);
    EXPECT_EQ(settings->state().appearance, Appearance::soft);
    EXPECT_EQ(settings->state().queryMaxRows, 10);
    EXPECT_EQ(container.read(settingsProvider), settings);  // one notifier for the program
}

TEST_F(SettingsProvidersTest, SettingsChangeRebuildsWatchersButNotTheBootstrap) {
    ProviderContainer container;
    ASSERT_TRUE(test::finishes(container.read(appBootstrapProvider)));
    fontBuilds = 0;
    // This first read builds the provider, which makes one; the read after the change makes two.
    EXPECT_EQ(container.read(watchedFontProvider), 13.0);
    int bootstrapChanges = 0;
    int settingsChanges = 0;
    container.listen(appBootstrapProvider, &container, [&] { ++bootstrapChanges; });
    container.listen(settingsProvider, &container, [&] { ++settingsChanges; });

    auto settings = container.read(settingsProvider);
    ASSERT_TRUE(test::finishes(settings->update(settings->state().copyWith({.terminalFontSize = 16.0}))));
    EXPECT_EQ(settingsChanges, 1);
    EXPECT_EQ(container.read(watchedFontProvider), 16.0);
    EXPECT_EQ(fontBuilds, 2);
    EXPECT_EQ(bootstrapChanges, 0);
    // The bootstrap was neither rebuilt nor dropped, so the program doesn't return to its starting
    // phase when a setting changes.
    EXPECT_TRUE(container.isBuilt(appBootstrapProvider));
    EXPECT_EQ(container.read(settingsProvider), settings);
}

}  // namespace
}  // namespace virel
