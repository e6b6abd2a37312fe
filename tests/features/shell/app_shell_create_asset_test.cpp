// The shell's own new-asset action as the program wires it: the root widget over the real providers, a vault
// created and unlocked in the test's own database, the real assets page, editor and server-panel dialog.

#include "app/app.h"
#include "app/application/vault/vault_providers.h"
#include "app/application/vault/vault_service.h"
#include "app/features/assets/asset_editor_dialog.h"
#include "app/features/assets/asset_editor_form.h"
#include "app/features/assets/asset_providers.h"
#include "app/features/assets/baota_access_dialog.h"
#include "app/features/assets/type_pick_card.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/brand_bar.h"
#include "app/features/shell/narrow_shell.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/features/assets/assets_screen_support.h"
#include "tests/features/assets/assets_test_support.h"
#include "tests/features/shell/shell_test_support.h"
#include "tests/features/shell/unlocked_app_test.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/virel_dialog_actions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace virel::test {
namespace {

// Tests reach the open dialog through the shared editor pointer: clickCreate fills it, the test
// bodies drive it, and TearDown closes whatever is left.
class AppShellCreateAssetTest : public UnlockedAppTest {
  protected:
    void TearDown() override {
        // A failed ASSERT can leave a test with the editor still open. Rejecting it comes before
        // the base teardown, so that the dialog is closed while the fixture it was opened from is
        // still in place. After a test that saw the editor deleted, the pointer is null and this
        // is skipped.
        if (editor) editor->reject();
        UnlockedAppTest::TearDown();
    }

    AppShell* showApp(QSize size) {
        app->resize(size);
        app->show();
        // The shell is looked up only after the events have drained, so that the caller gets the
        // one that belongs to the new size. It may be null, which is why the callers assert on it.
        drainEvents();
        return currentShell();
    }
    // Clicks the shell's add button and waits for the editor to show with its link choices loaded.
    AssetEditorDialog* clickCreate(QWidget* button) {
        // Without this, the findChild below could return the dialog that was just closed instead
        // of the one this click opens.
        drainEvents();  // the previous editor's deferred deletion
        QTest::mouseClick(button, Qt::LeftButton);
        // EXPECT is used because the ASSERT macros of gtest need a function returning void. Each
        // poll looks the dialog up again, so editor stays null until one exists.
        EXPECT_TRUE(waitUntil([&] {
            editor = app->findChild<AssetEditorDialog*>();
            return editor && editor->isVisible() && editor->linkCandidatesLoaded();
        }));
        return editor;
    }
    // Reads the table directly, so the number does not depend on the page or its providers having
    // reloaded. COUNT without GROUP BY yields one row even for an empty table, so first() has a
    // row to read and the result is 0.
    qint64 assetCount() {
        return await(db->select(QStringLiteral("SELECT COUNT(*) AS n FROM assets"))).first().value("n").toLongLong();
    }

    // Becomes null by itself when the dialog is destroyed, which lets a test check for deletion
    // and lets TearDown skip a dialog that has gone.
    QPointer<AssetEditorDialog> editor;
};

TEST_F(AppShellCreateAssetTest, TheAddButtonShowsTheEditorOverTheScrimAndATapOutsideDismissesIt) {
    struct Row {
        const char* layout;
        QSize size;
        QString tooltip;
        // A function and not a pointer, because the button can be fetched only once the shell has
        // been shown at the row's size.
        std::function<QWidget*(AppShell&)> button;
    };
    const Row rows[] = {
        {"wide", QSize(1280, 720), "新建", [](AppShell& s) -> QWidget* { return s.brandBar()->createButton(); }},
        {"narrow", QSize(420, 800), "新建资产",
         [](AppShell& s) -> QWidget* { return s.narrowShell()->createButton(); }},
    };
    // Both rows run on the same app and database, so each pass has to end with the editor and the
    // scrim gone for the next one to start clean.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.layout);
        AppShell* shell = showApp(row.size);
        ASSERT_TRUE(shell);
        QWidget* button = row.button(*shell);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->toolTip(), row.tooltip);
        ASSERT_TRUE(clickCreate(button));
        EXPECT_EQ(editor->panel()->title(), QStringLiteral("新建资产 · 选类型"));
        EXPECT_TRUE(shell->creatingAsset());

        // The window lies under a dimmed cover that answers a press beside the editor by dismissing it.
        auto* scrim = app->findChild<design::ModalScrim*>();
        ASSERT_TRUE(scrim);
        EXPECT_TRUE(scrim->isVisible());
        EXPECT_EQ(scrim->geometry(), app->rect());
        EXPECT_EQ(scrim->outsideTap(), design::OutsideTap::dismiss);
        EXPECT_FALSE(savePng(composeOver(*app, {editor.data()}),
                             QStringLiteral("shell_create_asset_") + QString::fromUtf8(row.layout))
                         .isEmpty());

        // What was typed goes with the dismissed editor.
        const int tick = container.read(assetsRefreshProvider);
        // The editor opens on the choice of type, as the title above shows, so a card has to be
        // clicked before the form's name field can be typed into.
        click(editor->typeCard(AssetType::host));
        typeInto(editor->form()->nameField(), QStringLiteral("web"));
        // The click is sent to the scrim itself, 3 px in from its lower left corner: (3, 717) in
        // the wide row and (3, 797) in the narrow one, away from the editor.
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(3, app->height() - 3));
        // The shell's action ends first and the dialog is deleted later from the event loop, hence
        // the drain before the pointer is checked.
        ASSERT_TRUE(waitUntil([&] { return !shell->creatingAsset(); }));
        drainEvents();
        EXPECT_FALSE(editor) << "closed and deleted";
        EXPECT_EQ(app->findChild<design::ModalScrim*>(), nullptr) << "the cover goes with the editor";
        EXPECT_EQ(assetCount(), 0) << "nothing is saved";
        EXPECT_EQ(container.read(assetsRefreshProvider), tick) << "nor the list reloaded";
    }
}

TEST_F(AppShellCreateAssetTest, ASaveFromTheShellCompletesAsThePageDoesAndOpensTheSavedPanel) {
    AppShell* shell = showApp(QSize(1280, 720));
    ASSERT_TRUE(shell);
    ASSERT_TRUE(clickCreate(shell->brandBar()->createButton()));
    click(editor->typeCard(AssetType::baota));
    typeInto(editor->form()->nameField(), QStringLiteral("panel-01"));
    typeInto(editor->form()->hostField(), QStringLiteral("p.example"));
    typeInto(editor->form()->secretLine(), QStringLiteral("pw"));
    EXPECT_EQ(editor->confirmLabel(), QStringLiteral("保存并打开面板"));
    // Taken before the confirm click, so that the difference checked below counts just the reloads
    // this save causes.
    const int tick = container.read(assetsRefreshProvider);
    click(editor->actions()->confirmButton());

    // completeAssetEditor follows the save: the list reloads and the saved panel opens in its access dialog.
    QPointer<BaotaAccessDialog> panel;
    ASSERT_TRUE(waitUntil(
        [&] {
            panel = app->findChild<BaotaAccessDialog*>();
            return panel && panel->isVisible();
        },
        20000))
        << "error: " << (editor && editor->error() ? editor->error()->toStdString() : "none");
    // Either state will do: the dialog may already be deleted, or only hidden and still waiting
    // for its deletion.
    EXPECT_TRUE(!editor || !editor->isVisible()) << "the editor closed with its outcome";
    EXPECT_EQ(assetCount(), 1);
    // Only "p.example" was typed, so the scheme and port 8888 were supplied for this asset type.
    EXPECT_EQ(panel->addressLabel()->text(), QStringLiteral("https://p.example:8888"));
    // Once by the editor's save, once by completeAssetEditor.
    EXPECT_EQ(container.read(assetsRefreshProvider), tick + 2);
    EXPECT_TRUE(shell->creatingAsset()) << "the action runs until the opened dialog closes";
    // Closing the panel lets the pending action finish, so the test does not end while it is still
    // running.
    click(panel->closeButton());
    EXPECT_TRUE(waitUntil([&] { return !shell->creatingAsset(); }));
}

}  // namespace
}  // namespace virel::test
