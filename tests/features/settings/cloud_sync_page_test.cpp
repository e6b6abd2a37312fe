// The cloud sync page offscreen over a real vault and the loopback sync peer, clicked as a user does.

#include "app/features/settings/cloud_sync_page.h"

#include "app/application/sync/sync_providers.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/async/promise_job.h"
#include "app/core/di/provider_container.h"
#include "app/data/database/database_provider.h"
#include "app/data/repositories/sqlite_vault_repository.h"
#include "app/features/settings/master_password_dialog.h"
#include "app/features/settings/settings_pages.h"
#include "app/features/shell/shell_dialog.h"
#include "tests/application/sync/sync_peer.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/data/database/support/memory_key_store.h"
#include "tests/support/coro.h"
#include "tests/support/screen/host_window.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/controls/question_dialog.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include <QLineEdit>
#include <QNetworkRequest>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using Json = nlohmann::ordered_json;

class CloudSyncPageTest : public AppSupportTest {
  protected:
    void SetUp() override {
        requireKeyring();
        ASSERT_FALSE(syncPeerUrl().isEmpty()) << "needs the sync peer that scripts/test starts";
        if (HasFatalFailure()) return;
        db = store.open();
        container.set(databaseProvider, detail::readyFuture(db));
        container.set(cloudKeyStoreProvider, std::static_pointer_cast<KeyStore>(keys));
        container.set(cloudBaseUrlProvider, syncPeerUrl());
        sync = std::make_shared<CloudSyncService>(db, std::make_shared<SqliteVaultRepository>(db),
                                                  std::make_unique<SecureHttpClient>(syncPeerConfig()));
        container.set(cloudSyncServiceProvider, detail::readyFuture(sync));
        vault = await(container.read(vaultServiceProvider));
        await(vault->create(kRight));
        container.set(vaultUnlockedProvider, true);
        host.resize(520, 640);
        auto* layout = new QVBoxLayout(&host);
        page = new CloudSyncPage(container, &host);
        layout->addWidget(page);
        host.show();
        drainEvents();
    }
    void TearDown() override {
        delete page;
        drainEvents();
        container.dispose();
        sync.reset();
        if (db) await(db->dispose());
    }

    // Signs in on the page's own row with this test's token (the peer keeps one vault per token).
    void signIn() {
        ASSERT_TRUE(waitUntil([this] { return page->tokenField()->isVisible(); }));
        QTest::keyClicks(page->tokenField(), peer.token);
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return page->signOutButton()->isVisible(); }));
    }

    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void finish() {
        ASSERT_TRUE(waitUntil([this] { return !page->busy(); }));
    }
    template <typename D>
    D* shown() const {
        for (D* dialog : page->findChildren<D*>()) {
            if (dialog->isVisible()) return dialog;
        }
        return nullptr;
    }

    SyncPeerControl peer;
    TestVaultDatabase store{support.virelDir()};
    std::shared_ptr<VirelDatabase> db;
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<CloudSyncService> sync;
    ProviderContainer container;
    std::shared_ptr<VaultService> vault;
    HostWindow host;
    CloudSyncPage* page = nullptr;
};

TEST_F(CloudSyncPageTest, SignInStoresTheTokenAndSignOutRemovesIt) {
    EXPECT_TRUE(page->tokenField()->isVisible());
    signIn();
    EXPECT_EQ(keys->value, peer.token);
    EXPECT_EQ(keys->lastEntry, QStringLiteral("vl.cloud.token.v1"));
    EXPECT_TRUE(page->accountLabel()->text().startsWith(QStringLiteral("已登录 ")));
    EXPECT_EQ(page->tokenField()->text(), QString());
    click(page->signOutButton());
    ASSERT_TRUE(waitUntil([this] { return page->tokenField()->isVisible(); }));
    EXPECT_FALSE(keys->value.has_value());

    // Signed out, a push fails before any request.
    click(page->pushButton());
    finish();
    EXPECT_EQ(page->errorText(), QStringLiteral("Bad state: 请先登录云端账号"));
}

TEST_F(CloudSyncPageTest, AConflictShowsTheCloudRevisionAndTheNextPushSendsIt) {
    signIn();
    click(page->pushButton());
    finish();
    EXPECT_EQ(page->statusText(), QStringLiteral("已上传（修订 1）"));
    peer.scriptNext(Json{{"status", 409}, {"body", R"({"current":{"revision":7}})"}});
    click(page->pushButton());
    finish();
    EXPECT_EQ(page->errorText(), QStringLiteral("云端有更新的修订，请先拉取再上传（当前云端修订 7）"));
    EXPECT_EQ(page->errorLabel()->color(), design::VirelColor(design::VirelColorRole::danger));
    EXPECT_EQ(page->revision(), 7);
    click(page->pushButton());
    finish();
    const Json seen = peer.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(Json::parse(seen[0]["body"].get<std::string>()).contains("expectedRevision"));
    EXPECT_EQ(Json::parse(seen[2]["body"].get<std::string>())["expectedRevision"], 7);
}

TEST_F(CloudSyncPageTest, ACancelledReplaceAsksNothingAndAnEmptyCloudChangesNothing) {
    signIn();
    click(page->replaceButton());
    ASSERT_TRUE(waitUntil([this] { return shown<design::QuestionDialog>() != nullptr; }));
    click(shown<design::QuestionDialog>()->cancelButton());
    finish();
    EXPECT_EQ(shown<MasterPasswordDialog>(), nullptr);
    EXPECT_EQ(page->statusText(), QString());
    EXPECT_EQ(page->errorText(), QString());
    EXPECT_EQ(peer.requests().size(), 0u);

    click(page->mergeButton());
    ASSERT_TRUE(waitUntil([this] { return shown<MasterPasswordDialog>() != nullptr; }));
    QTest::keyClicks(shown<MasterPasswordDialog>()->field(), kRight);
    QTest::keyClick(shown<MasterPasswordDialog>()->field(), Qt::Key_Return);
    finish();
    EXPECT_EQ(page->statusText(), QStringLiteral("云端尚无数据，请先在一台设备上「上传」。"));
    EXPECT_TRUE(vault->isUnlocked());
}

TEST_F(CloudSyncPageTest, APullIntoThisVaultRelocksItWithoutClosingAnything) {
    signIn();
    click(page->pushButton());
    finish();
    QPointer<CloudSyncPage> alive(page);
    click(page->mergeButton());
    ASSERT_TRUE(waitUntil([this] { return shown<MasterPasswordDialog>() != nullptr; }));
    QTest::keyClicks(shown<MasterPasswordDialog>()->field(), kRight);
    click(shown<MasterPasswordDialog>()->continueButton());
    finish();
    EXPECT_EQ(page->statusText(), QStringLiteral("已合并云端配置。保险库已锁定，请用同一主密码重新解锁。"));
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_FALSE(container.read(vaultUnlockedProvider));
    await(vault->unlock(kRight));
}

// The page as the settings open it: a page card sized to the page as it was then. The status line that came
// later was squeezed into that card, and the layout took the height from the note box until it was a sliver.
TEST_F(CloudSyncPageTest, InItsDialogTheNoteKeepsItsHeightWhenTheStatusLineAppears) {
    delete page;
    host.resize(1100, 720);
    page = new CloudSyncPage(container);
    const QPointer<QWidget> content(page);
    auto* dialog = new ShellDialog(
        page, [content](QSize window) { return cloudSyncPageCardSize(window, content.data()); }, &host,
        ShellDialog::CardFrame::page);
    dialog->open();
    drainEvents();
    const QWidget* note = page->findChild<QWidget*>(QStringLiteral("cloudSyncNote"));
    const QWidget* status = page->findChild<QWidget*>(QStringLiteral("cloudSyncStatus"));
    ASSERT_TRUE(note && status);
    const int noteHeight = note->height();
    EXPECT_EQ(noteHeight, note->heightForWidth(note->width()));

    signIn();
    click(page->mergeButton());
    ASSERT_TRUE(waitUntil([this] { return shown<MasterPasswordDialog>() != nullptr; }));
    QTest::keyClicks(shown<MasterPasswordDialog>()->field(), kRight);
    QTest::keyClick(shown<MasterPasswordDialog>()->field(), Qt::Key_Return);
    finish();
    ASSERT_EQ(page->statusText(), QStringLiteral("云端尚无数据，请先在一台设备上「上传」。"));
    drainEvents();
    EXPECT_EQ(note->height(), noteHeight);
    EXPECT_GE(status->height(), status->heightForWidth(status->width()));
    EXPECT_LE(dialog->card()->height(), host.height() * 70 / 100);
    EXPECT_FALSE(savePng(composeOver(host, {dialog}), "cloud_sync_dialog_status").isEmpty());
    delete dialog;
    page = nullptr;
}

TEST_F(CloudSyncPageTest, ScreensInEachAppearance) {
    const std::pair<design::VirelAppearance, const char*> appearances[] = {{design::VirelAppearance::dark, "dark"},
                                                                           {design::VirelAppearance::soft, "soft"},
                                                                           {design::VirelAppearance::light, "light"}};
    for (const auto& [appearance, name] : appearances) {
        design::ThemeController theme(appearance);
        const QString suffix = QString::fromUtf8(name);
        drainEvents();
        // The replacing pull is the outlined choice in amber; the merging one keeps the outlined colours.
        const design::VirelPalette& palette = design::VirelPalette::builtIn(appearance);
        EXPECT_EQ(page->replaceButton()->contentColor(palette), palette.amber());
        EXPECT_NE(page->mergeButton()->contentColor(palette), palette.amber());
        EXPECT_FALSE(grabToPng(&host, "cloud_sync_signed_out_" + suffix).isEmpty());
    }
    signIn();
    for (const auto& [appearance, name] : appearances) {
        design::ThemeController theme(appearance);
        const QString suffix = QString::fromUtf8(name);
        peer.scriptNext(Json{{"status", 409}, {"body", R"({"current":{"revision":7}})"}});
        click(page->replaceButton());
        ASSERT_TRUE(waitUntil([this] { return shown<design::QuestionDialog>() != nullptr; }));
        drainEvents();
        EXPECT_FALSE(
            savePng(composeOver(host, {shown<design::QuestionDialog>()}), "cloud_sync_confirm_" + suffix).isEmpty());
        click(shown<design::QuestionDialog>()->confirmButton());
        ASSERT_TRUE(waitUntil([this] { return shown<MasterPasswordDialog>() != nullptr; }));
        drainEvents();
        EXPECT_FALSE(
            savePng(composeOver(host, {shown<MasterPasswordDialog>()}), "cloud_sync_password_" + suffix).isEmpty());
        click(shown<MasterPasswordDialog>()->cancelButton());
        finish();
        click(page->pushButton());
        finish();
        drainEvents();
        EXPECT_FALSE(grabToPng(&host, "cloud_sync_conflict_" + suffix).isEmpty());
    }
}

// Busy: the peer holds the upload unanswered; the page shows its progress and offers no second action. Disposing
// the service at the end of the test ends the held request. The scene waits until the upload reached the peer:
// before that the page is busy building it, and a test ending then left the temporary backup behind.
TEST_F(CloudSyncPageTest, BusyInEachAppearance) {
    signIn();
    peer.scriptNext(Json{{"stall", true}});
    click(page->pushButton());
    ASSERT_TRUE(waitUntil([this] { return page->busy() && peer.requests().size() == 1; }));
    click(page->mergeButton());
    drainEvents();
    EXPECT_EQ(shown<MasterPasswordDialog>(), nullptr);
    const std::pair<design::VirelAppearance, const char*> appearances[] = {{design::VirelAppearance::dark, "dark"},
                                                                           {design::VirelAppearance::soft, "soft"},
                                                                           {design::VirelAppearance::light, "light"}};
    for (const auto& [appearance, name] : appearances) {
        design::ThemeController theme(appearance);
        drainEvents();
        EXPECT_FALSE(grabToPng(&host, "cloud_sync_busy_" + QString::fromUtf8(name)).isEmpty());
    }
    EXPECT_TRUE(page->busy());
}

}  // namespace
}  // namespace virel::test
