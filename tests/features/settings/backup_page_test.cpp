// The backup page offscreen over the real providers and a real vault, clicked as a user does, its pickers
// answered by the test: export, import of this vault's and of another vault's backup through the password
// dialog, failures in the status line.

#include "app/features/settings/backup_page.h"

#include "app/application/backup/encrypted_backup.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/async/promise_job.h"
#include "app/core/di/provider_container.h"
#include "app/data/database/database_provider.h"
#include "app/features/assets/asset_providers.h"
#include "app/features/settings/master_password_dialog.h"
#include "tests/application/backup/backup_test_vault.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/features/files/fake_file_picker.h"
#include "tests/support/coro.h"
#include "tests/support/screen/host_window.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using design::VirelColorRole;

// Sets up a new vault, the page and a fake picker for each test. A test queues the picker's
// answer, clicks, calls finish() and then reads the status line, the files or the database.
class BackupPageTest : public AppSupportTest {
  protected:
    void SetUp() override {
        requireKeyring();
        // A fatal failure in the helper returns only from the helper, so SetUp has to stop by
        // itself.
        if (HasFatalFailure()) return;
        db = store.open();
        // The database and the picker must be in the container before the vault service is read
        // from it, so that the service is built on this test's database.
        container.set(databaseProvider, detail::readyFuture(db));
        container.set(filePickerProvider, std::static_pointer_cast<FilePicker>(picker));
        vault = await(container.read(vaultServiceProvider));
        await(vault->create(kRight));
        // Counts the announcements that the assets have changed. Tests expect 0 after actions that
        // import nothing, so listening alone must not count as one.
        container.listen(assetsRefreshProvider, &host, [this] { ++refreshes; });
        host.resize(560, 420);
        auto* layout = new QVBoxLayout(&host);
        // The page gets its clock from here. Each reading is one higher than the last, so two
        // exports in quick succession still get different file names.
        page = new BackupPage(container, &host, [this] { return 1767225600000 + ticks++; });
        layout->addWidget(page);
        host.show();
        drainEvents();
    }
    // The page goes first because it uses the container, and the container goes before the
    // database beneath it. The database is null when SetUp stopped early.
    void TearDown() override {
        delete page;
        drainEvents();
        container.dispose();
        if (db) await(db->dispose());
    }

    // Creates missing parent folders too, so a name may contain slashes.
    QString folder(const QString& name) {
        const QString path = support.root() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }

    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The page turns busy within the click itself, so calling this right afterwards cannot mistake
    // "not started" for "finished".
    void finish() {
        ASSERT_TRUE(waitUntil([this] { return !page->busy(); }));
    }
    bool danger() const { return page->statusLabel()->color() == design::VirelColor(VirelColorRole::danger); }

    // The dialog on screen now (one that has answered may wait for its deletion, hidden).
    MasterPasswordDialog* passwordDialog() const {
        for (MasterPasswordDialog* dialog : page->findChildren<MasterPasswordDialog*>()) {
            if (dialog->isVisible()) return dialog;
        }
        return nullptr;
    }

    // A backup made by another vault, under another master password.
    QString foreignBackup() {
        // This vault lives in a folder of its own and holds a single asset, so a successful import
        // raises this vault's count from 0 to 1.
        TestVault other(support.root() + QStringLiteral("/other"), QStringLiteral("Other-horse-42"));
        other.exec(
            QStringLiteral("INSERT INTO assets(id,name,type,created_at,updated_at) VALUES ('oa','other',"
                           "'note','2026-01-01T00:00:00Z','2026-01-01T00:00:00Z')"));
        const QString path = support.root() + QStringLiteral("/other.virelbak");
        await(other.backup->exportTo(path, other.key()));
        return path;
    }

    // Reads the table directly, so the result does not depend on what the page reports.
    int assetCount() { return await(db->select(QStringLiteral("SELECT id FROM assets"))).size(); }

    TestVaultDatabase store{support.virelDir()};
    std::shared_ptr<VirelDatabase> db;
    ProviderContainer container;
    // Kept under its concrete type so that tests can queue answers, while the container shares the
    // same object as a plain FilePicker.
    std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();
    std::shared_ptr<VaultService> vault;
    HostWindow host;
    // A child of the host. TearDown deletes it early, which also removes it from the host, so it
    // is not deleted twice.
    BackupPage* page = nullptr;
    qint64 ticks = 0;
    int refreshes = 0;
};

// Answers are queued before each click because the pick takes the oldest one waiting for its kind.
TEST_F(BackupPageTest, ACancelledPickLeavesNoStatus) {
    picker->queueFolder(std::nullopt);
    click(page->exportButton());
    finish();
    picker->queueFile(std::nullopt);
    click(page->importButton());
    finish();
    EXPECT_EQ(page->statusText(), QString());
    EXPECT_TRUE(page->statusLabel()->isHidden());
    // Two recorded requests prove that both buttons really opened a pick, so the empty status is
    // not the result of clicks that did nothing.
    ASSERT_EQ(picker->requests().size(), 2u);
    EXPECT_EQ(picker->requests()[1].extension, QStringLiteral("virelbak"));
    EXPECT_EQ(refreshes, 0);
}

TEST_F(BackupPageTest, ExportsTwiceUnderTwoNamesAndImportsItsOwnFile) {
    const QString dir = folder(QStringLiteral("exports"));
    picker->queueFolder(dir);
    click(page->exportButton());
    // While it runs both actions are off, and a second press does nothing.
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(page->importButton()->isEnabled());
    finish();
    // Kept now because the second export replaces the status text.
    const QString first = page->statusText();
    picker->queueFolder(dir);
    click(page->exportButton());
    finish();

    // The stamps all have 13 digits, so sorting by name also sorts by time, and names[0] is the
    // first export.
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 2);
    const QRegularExpression pattern(QStringLiteral(R"(^virel-\d{13}\.virelbak$)"));
    for (const QString& name : names) EXPECT_TRUE(pattern.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(first, QStringLiteral("导出成功，文件在：\n") + QDir(dir).filePath(names[0]));
    EXPECT_FALSE(danger());

    // This vault made the file, so the import must finish without showing a password dialog.
    picker->queueFile(QDir(dir).filePath(names[1]));
    click(page->importButton());
    finish();
    EXPECT_EQ(page->statusText(), QStringLiteral("导入完成：已与现有资产合并。"));
    EXPECT_FALSE(danger());
    EXPECT_TRUE(page->findChildren<MasterPasswordDialog*>().isEmpty());
    // Only the import announces changed assets; the two exports before it add nothing to the
    // count.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(BackupPageTest, FailuresAndTheWordFailedShowInTheDangerColour) {
    // Export needs an open vault. Locking it makes the export fail with the vault's own message
    // after the page's prefix, and it is unlocked again for the steps that follow.
    await(vault->lock());
    picker->queueFolder(folder(QStringLiteral("locked")));
    click(page->exportButton());
    finish();
    EXPECT_EQ(page->statusText(), QStringLiteral("导出失败：") + VaultLockedException().text());
    EXPECT_TRUE(danger());
    await(vault->unlock(kRight));

    // A success whose folder holds the word is coloured by its text alone.
    picker->queueFolder(folder(QStringLiteral("备份失败")));
    click(page->exportButton());
    finish();
    EXPECT_TRUE(page->statusText().startsWith(QStringLiteral("导出成功，文件在：\n")))
        << page->statusText().toStdString();
    EXPECT_TRUE(danger());

    const QString broken = support.root() + QStringLiteral("/broken.virelbak");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content is valid JSON with nothing but the magic and a version. The expected message
    // therefore shows that the version is rejected before the absent fields matter.
    file.write("{\"magic\":\"VIRELBAK\",\"version\":2}");
    // Closing writes the buffered bytes out, so the import reads the whole file.
    file.close();
    picker->queueFile(broken);
    click(page->importButton());
    finish();
    EXPECT_EQ(page->statusText(), QStringLiteral("导入失败：Bad state: Unsupported backup version"));
    EXPECT_TRUE(danger());
    EXPECT_EQ(refreshes, 0);
}

// Takes the same foreign file through three answers: cancel, a wrong password and the right one.
// The first two must leave the database as it was, since the last check counts on exactly one
// asset.
TEST_F(BackupPageTest, AnotherVaultsBackupAsksForItsPasswordOnce) {
    const QString path = foreignBackup();

    // Cancelled: no status, nothing written.
    picker->queueFile(path);
    click(page->importButton());
    // The dialog appears some time after the click, so it has to be waited for before its field or
    // buttons are used.
    ASSERT_TRUE(waitUntil([this] { return passwordDialog() != nullptr; }));
    EXPECT_TRUE(waitUntil([this] { return passwordDialog()->field()->hasFocus(); }));
    click(passwordDialog()->cancelButton());
    finish();
    EXPECT_EQ(page->statusText(), QString());
    EXPECT_EQ(assetCount(), 0);

    // A wrong password fails the import.
    picker->queueFile(path);
    click(page->importButton());
    ASSERT_TRUE(waitUntil([this] { return passwordDialog() != nullptr; }));
    QTest::keyClicks(passwordDialog()->field(), QStringLiteral("Nope-horse-42"));
    click(passwordDialog()->continueButton());
    finish();
    // A key derived from the wrong password fails GCM's tag check, and that error is shown as it
    // is. The import ends there and does not ask again.
    EXPECT_EQ(page->statusText(), QStringLiteral("导入失败：AES-GCM authentication failed"));
    EXPECT_TRUE(danger());
    EXPECT_EQ(assetCount(), 0);
    EXPECT_EQ(refreshes, 0);

    // Enter answers like "继续"; the field forgets the text.
    picker->queueFile(path);
    click(page->importButton());
    ASSERT_TRUE(waitUntil([this] { return passwordDialog() != nullptr; }));
    // Enter may already delete the dialog together with its field. The guarded pointer turns null
    // in that case, and the check for leftover text is skipped.
    QPointer<QLineEdit> field = passwordDialog()->field();
    QTest::keyClicks(field, QStringLiteral("Other-horse-42"));
    QTest::keyClick(field, Qt::Key_Return);
    if (field) {
        EXPECT_EQ(field->text(), QString());
    }
    finish();
    EXPECT_EQ(page->statusText(), QStringLiteral("导入完成：已与现有资产合并。"));
    // The only asset is the one from the other vault, since this vault started empty and the first
    // two attempts wrote nothing.
    EXPECT_EQ(assetCount(), 1);
    EXPECT_EQ(refreshes, 1);
}

// Takes four pictures per appearance: idle, a long path, a failure and the password dialog. Only
// the existence of each picture is checked, not its content.
TEST_F(BackupPageTest, ScreensInEachAppearance) {
    const QString path = foreignBackup();
    const QString deep = folder(QStringLiteral("a/very/long/folder/path/that/the/status/line/has/to/wrap/over/lines"));
    const std::pair<design::VirelAppearance, const char*> appearances[] = {{design::VirelAppearance::dark, "dark"},
                                                                           {design::VirelAppearance::soft, "soft"},
                                                                           {design::VirelAppearance::light, "light"}};
    for (const auto& [appearance, name] : appearances) {
        // Created before the page, so the page is built under the appearance being pictured.
        design::ThemeController theme(appearance);
        const QString suffix = QString::fromUtf8(name);
        // A new page each time: the idle look has no status line.
        delete page;
        // Replaces the fixture's pointer, so TearDown deletes the last page made here.
        page = new BackupPage(container, &host, [this] { return 1767225600000 + ticks++; });
        host.layout()->addWidget(page);
        drainEvents();
        EXPECT_FALSE(grabToPng(&host, "backup_page_idle_" + suffix).isEmpty());

        picker->queueFolder(deep);
        click(page->exportButton());
        finish();
        drainEvents();
        EXPECT_FALSE(grabToPng(&host, "backup_page_long_path_" + suffix).isEmpty());

        // No such file exists, which is enough to bring up the failure look.
        picker->queueFile(support.root() + QStringLiteral("/missing.virelbak"));
        click(page->importButton());
        finish();
        drainEvents();
        EXPECT_TRUE(danger());
        EXPECT_FALSE(grabToPng(&host, "backup_page_failure_" + suffix).isEmpty());

        // Another vault's backup is needed here, because this vault's own would be imported
        // without the dialog.
        picker->queueFile(path);
        click(page->importButton());
        ASSERT_TRUE(waitUntil([this] { return passwordDialog() != nullptr; }));
        QTest::keyClicks(passwordDialog()->field(), QStringLiteral("secret"));
        drainEvents();
        // The picture is put together from the host and the dialog, so that both appear in it.
        EXPECT_FALSE(savePng(composeOver(host, {passwordDialog()}), "backup_page_password_" + suffix).isEmpty());
        // Cancelling ends the import, so the next round does not delete a page that is still at
        // work, and the vault stays unchanged for the next appearance.
        click(passwordDialog()->cancelButton());
        finish();
    }
}

}  // namespace
}  // namespace virel::test
