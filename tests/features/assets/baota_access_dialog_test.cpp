/*
 * Drives the panel access dialog through its real buttons and checks what reaches the address
 * opener, the clipboard and the dialog's own messages. Each case builds a panel asset and runs the
 * dialog as a coroutine on the host window; the fixture notes when that coroutine starts and ends,
 * so a case can wait for the dialog to close. Vault, credentials and opener come from the shared
 * container, and clipboard expiry is triggered by hand. The last case saves a picture per
 * appearance.
 */
#include "app/features/assets/baota_access_dialog.h"
#include "app/features/assets/asset_editor_dialog.h"
#include "app/features/assets/asset_type_ui.h"
#include "tests/features/assets/assets_screen_support.h"
#include "tests/features/assets/assets_test_support.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

QClipboard* clipboard() { return QGuiApplication::clipboard(); }

// Port, user name, credential and database name stay unset, so a case that needs one sets it
// itself. The host may also be a whole address with scheme, port and path.
Asset panelAsset(const QString& host) {
    Asset a;
    a.id = QStringLiteral("panel");
    a.name = QStringLiteral("宝塔 01");
    a.type = AssetType::baota;
    a.host = host;
    return a;
}

// Calls back when the watched widget is shown.
class SpinnerWatch : public QObject {
  public:
    SpinnerWatch(QWidget* widget, std::function<void()> onShow) : onShow_(std::move(onShow)) {
        // Qt drops the filter by itself when either object is destroyed, so a watch may be a local
        // of the test.
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) onShow_();
        // False lets the event go on to the widget, which is shown as usual.
        return false;
    }

  private:
    std::function<void()> onShow_;
};

// Keeps the dialog's coroutine and the test in step: closed tells a case that the dialog has
// finished, running tells TearDown() that a coroutine still has to be brought to its end.
class BaotaAccessTest : public VaultScreenTest {
  protected:
    BaotaAccessDialog* open(const Asset& asset) {
        drainEvents();  // the previous dialog's deferred deletion
        // Cleared before run(), because run() may finish at once and set it.
        closed = false;
        // The returned task is dropped on purpose of the flow: the coroutine has started already
        // and goes on without it, reporting through closed and running.
        run(asset);
        EXPECT_TRUE(waitUntil([&] {
            dialog = host.findChild<BaotaAccessDialog*>();
            return dialog && dialog->isVisible();
        }));
        // A failed wait above does not stop the test, so this can be null.
        return dialog;
    }
    // A case may end with its dialog still open: the dialog then goes with the host window, and the routine
    // that waits for it resumes through a posted event. That must happen while this fixture, which the routine
    // writes to, still exists, not in the next case of the same process.
    void TearDown() override {
        if (running) {
            // The pointer is null if the dialog has gone already, and deleting null does nothing.
            delete dialog.data();
            EXPECT_TRUE(waitUntil([&] { return !running; }));
        }
        // Comes last, since it disposes the container that the coroutine was given by reference.
        VaultScreenTest::TearDown();
    }
    // Takes the asset by value: the coroutine outlives the call that started it, and a reference
    // could dangle by the time it resumes.
    QCoro::Task<void> run(Asset asset) {
        running = true;
        QCoro::Task<void> showing = openBaotaAccess(&host, container, std::move(asset));
        co_await std::move(showing);
        closed = true;
        running = false;
    }
    // For actions that leave the dialog open, since the wait reads dialog. An action that ends
    // within the click passes at once. Closing is awaited through closed instead.
    void clickAndWait(QAbstractButton* button) {
        click(button);
        EXPECT_TRUE(waitUntil([&] { return !dialog->busy(); }, 20000));
    }

    // Becomes null by itself when the dialog is deleted.
    QPointer<BaotaAccessDialog> dialog;
    bool closed = false;
    bool running = false;
    // A member, so the scheduler is in place before SetUp() and stays until after TearDown(),
    // where pending clipboard content is cleared.
    ClipboardClock clock;
};

TEST_F(BaotaAccessTest, OnlyACheckedHttpAddressReachesTheOpenerExactlyAsChecked) {
    struct Row {
        QString host;
        std::optional<QString> database;
        bool answer;
        QString error;   // empty: opened
        QString opened;  // the address the opener got
    };
    // The part before the padding has 17 characters (7 for the scheme, 9 for the host, 1 for the
    // slash), so the whole address has 2049 and is refused as too long.
    const QString longAddress = QStringLiteral("http://p.example/") + QString(2049 - 17, QLatin1Char('a'));
    // A bare host gets https and port 8888, and "http" as database name switches the scheme; a
    // full address keeps its own port and path and loses the outer spaces. In the last row the
    // opener does get the address but answers false, so both error and opened are filled.
    const Row rows[] = {
        {"https://admin:pw@p.example", {}, true, "Invalid argument(s): 面板地址禁止嵌入账号密码", ""},
        {"https://@p.example", {}, true, "Invalid argument(s): 面板地址禁止嵌入账号密码", ""},
        {"http://", {}, true, "Invalid argument(s): 面板地址缺少主机名", ""},
        {longAddress, {}, true, "Invalid argument(s): 面板地址过长", ""},
        {"http://[::1", {}, true, "Invalid argument(s): 仅允许 http/https 面板地址", ""},
        {"https://p.example/a b", {}, true, "Invalid argument(s): 仅允许 http/https 面板地址", ""},
        {"p.example", QStringLiteral("http"), true, "", "http://p.example:8888"},
        {"  https://p.example:7800/login  ", {}, true, "", "https://p.example:7800/login"},
        {"p.example", {}, false, "Bad state: 无法打开默认浏览器", "https://p.example:8888"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host.left(60).toStdString());
        // The opener is shared by all rows, so an address left from an earlier one would spoil the
        // count below.
        opener->opened.clear();
        opener->answer = row.answer;
        Asset a = panelAsset(row.host);
        a.databaseName = row.database;
        open(a);
        clickAndWait(dialog->openBrowserButton());
        if (row.error.isEmpty()) {
            EXPECT_EQ(dialog->error(), std::nullopt);
            EXPECT_EQ(dialog->information(), QStringLiteral("已在默认浏览器打开。可用下方按钮复制账号密码粘贴登录。"));
        } else {
            EXPECT_EQ(dialog->error(), row.error);
            EXPECT_EQ(dialog->errorLabel()->text(), row.error);
            EXPECT_TRUE(dialog->errorLabel()->isVisible());
        }
        if (row.opened.isEmpty()) {
            EXPECT_TRUE(opener->opened.isEmpty());
        } else {
            ASSERT_EQ(opener->opened.size(), 1);
            EXPECT_EQ(opener->opened.first().toString(QUrl::FullyEncoded), row.opened);
            // The dialog must pass on the very URL that the check returned, not one parsed or
            // built again.
            EXPECT_EQ(opener->opened.first(), checkedPanelUrl(baotaPanelUrl(a)));
        }
        click(dialog->closeButton());
        // The coroutine has to end before the next open() resets closed, or its late finish would
        // be taken for the next dialog's.
        ASSERT_TRUE(waitUntil([&] { return closed; }));
    }
}

TEST_F(BaotaAccessTest, ThePasswordGoesToTheClipboardOnlyAndClearsItselfUnlessReplaced) {
    const QString credentialId = await(saveCredential(container, CredentialKind::password, QStringLiteral("p-cred"),
                                                      QStringLiteral("pan3l-pw"), QString()));
    Asset a = panelAsset(QStringLiteral("p.example"));
    a.credentialId = credentialId;
    // The label shows the outer spaces as stored, while the copy further down yields "admin"
    // without them.
    a.username = QStringLiteral(" admin ");
    open(a);
    EXPECT_EQ(dialog->usernameLabel()->text(), QStringLiteral("用户名： admin "));

    // What the dialog shows while the copy runs, seen when the spinner appears (the copy may end before the
    // click returns).
    bool allDisabledWhileBusy = false;
    SpinnerWatch watch(dialog->spinner(), [&] {
        allDisabledWhileBusy = dialog->busy();
        for (QAbstractButton* b : {dialog->closeButton(), dialog->copyUsernameButton(), dialog->copyPasswordButton(),
                                   dialog->openBrowserButton()}) {
            allDisabledWhileBusy = allDisabledWhileBusy && !b->isEnabled();
        }
    });
    click(dialog->copyPasswordButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }, 20000));
    // Still false if the spinner never appeared, so this also proves that it did. Checked before
    // the next copy, because the watch overwrites the value whenever the spinner is shown again.
    EXPECT_TRUE(allDisabledWhileBusy);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("pan3l-pw"));
    EXPECT_EQ(dialog->information(), QStringLiteral("密码已复制（约 30 秒后若剪贴板未改会被清空）"));
    clock.expire();
    EXPECT_TRUE(clipboard()->text().isEmpty());

    clickAndWait(dialog->copyPasswordButton());
    // With other text on the clipboard, the expiry of the earlier copy must leave it alone.
    clipboard()->setText(QStringLiteral("user's own"));
    clock.expire();
    EXPECT_EQ(clipboard()->text(), QStringLiteral("user's own"));

    clickAndWait(dialog->copyUsernameButton());
    EXPECT_EQ(clipboard()->text(), QStringLiteral("admin"));
    EXPECT_EQ(dialog->information(), QStringLiteral("用户名已复制（约 30 秒后若剪贴板未改会被清空）"));

    // A lock clears a copied password at once.
    clickAndWait(dialog->copyPasswordButton());
    EXPECT_EQ(clipboard()->text(), QStringLiteral("pan3l-pw"));
    await(service->lock());
    EXPECT_TRUE(clipboard()->text().isEmpty());
    // The vault is locked now, so the password can't be decrypted again. The case ends with the
    // dialog open and leaves it to TearDown().
    clickAndWait(dialog->copyPasswordButton());
    EXPECT_TRUE(dialog->error()->startsWith(QStringLiteral("解密失败：VirelException(vault_locked)")))
        << dialog->error()->toStdString();
}

TEST_F(BaotaAccessTest, MissingUserOrCredentialIsReportedAndAUserCopyClearsTheError) {
    Asset a = panelAsset(QStringLiteral("p.example"));
    open(a);
    EXPECT_EQ(dialog->usernameLabel()->text(), QStringLiteral("用户名：—"));
    clickAndWait(dialog->copyUsernameButton());
    EXPECT_EQ(dialog->error(), QStringLiteral("未保存用户名"));
    clickAndWait(dialog->copyPasswordButton());
    EXPECT_EQ(dialog->error(), QStringLiteral("未找到已保存的密码"));
    click(dialog->closeButton());
    ASSERT_TRUE(waitUntil([&] { return closed; }));

    // The open dialog got its own copy of the asset, so the changed one needs a new dialog. A
    // credential id that matches nothing gives the same message as no id at all.
    a.username = QStringLiteral("admin");
    a.credentialId = QStringLiteral("no-such-credential");
    open(a);
    clickAndWait(dialog->copyPasswordButton());
    EXPECT_EQ(dialog->error(), QStringLiteral("未找到已保存的密码"));
    clickAndWait(dialog->copyUsernameButton());
    EXPECT_EQ(dialog->error(), std::nullopt);
    EXPECT_FALSE(dialog->errorLabel()->isVisible());
    EXPECT_EQ(dialog->information(), QStringLiteral("用户名已复制（约 30 秒后若剪贴板未改会被清空）"));
}

TEST_F(BaotaAccessTest, OnlyAPanelGetsTheDialogAndATapOutsideClosesIt) {
    Asset other = panelAsset(QStringLiteral("p.example"));
    other.type = AssetType::host;
    closed = false;
    // Calls run() directly, since open() would wait for a dialog that never comes. No events are
    // processed before the check, so closed can be true only if the coroutine ended without
    // suspending.
    run(other);
    EXPECT_TRUE(closed) << "completes at once";
    EXPECT_EQ(host.findChild<BaotaAccessDialog*>(), nullptr);

    open(panelAsset(QStringLiteral("p.example")));
    auto* scrim = host.findChild<design::ModalScrim*>();
    ASSERT_NE(scrim, nullptr);
    // The scrim covers the whole host window, so a point near its corner lies beside the panel.
    EXPECT_EQ(scrim->geometry(), host.rect());
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(BaotaAccessTest, TheBrowserButtonShowsTheBrowserIcon) {
    open(panelAsset(QStringLiteral("p.example")));
    const design::VirelIcon icon = dialog->openBrowserIcon();
    EXPECT_EQ(icon, assetScreenIcon(QStringLiteral("open_in_browser")));
    // Together with the check above, this shows that the named screen icon differs from the search
    // icon.
    EXPECT_NE(icon, design::VirelIcon::material(QStringLiteral("search")));
    // The icon is drawn from the screen's resources: a path that names no file would paint nothing.
    EXPECT_TRUE(QFile::exists(icon.path())) << icon.path().toStdString();
    click(dialog->closeButton());
    EXPECT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(BaotaAccessTest, ScreensInEachAppearance) {
    const std::pair<design::VirelAppearance, const char*> appearances[] = {{design::VirelAppearance::dark, "dark"},
                                                                           {design::VirelAppearance::soft, "soft"},
                                                                           {design::VirelAppearance::light, "light"}};
    for (const auto& [appearance, name] : appearances) {
        // Created before the dialog opens and kept until it has closed, so the whole round runs in
        // one appearance.
        design::ThemeController theme(appearance);
        Asset a = panelAsset(QStringLiteral("p.example"));
        a.username = QStringLiteral("admin");
        open(a);
        // The asset has no credential, so the copy fails and the picture includes the error
        // message.
        clickAndWait(dialog->copyPasswordButton());
        drainEvents();
        EXPECT_LE(dialog->panel()->width(), BaotaAccessDialog::kContentWidth + 40);
        // The picture is saved but compared with nothing; only an empty result fails here. The
        // dark round uses the name baota_access_dark.
        EXPECT_FALSE(
            savePng(composeOver(host, {dialog}), QStringLiteral("baota_access_") + QString::fromUtf8(name)).isEmpty());
        click(dialog->closeButton());
        ASSERT_TRUE(waitUntil([&] { return closed; }));
    }
}

}  // namespace
}  // namespace virel::test
