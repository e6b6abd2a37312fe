// The card's quick actions through the program's openers, connection orchestrator and session manager, against
// the test script's sshd and PostgreSQL, over a real vault database file whose seal key lives in its keyring.

#include "app/application/connect/connect_providers.h"
#include "app/application/connect/connection_orchestrator.h"
#include "app/application/sessions/session_manager.h"
#include "app/application/sessions/session_providers.h"
#include "app/application/vault/vault_providers.h"
#include "app/application/vault/vault_service.h"
#include "app/data/database/database_provider.h"
#include "app/data/database/virel_database.h"
#include "app/data/repositories/repository_providers.h"
#include "app/features/assets/asset_delete_dialog.h"
#include "app/features/assets/asset_quick_actions.h"
#include "app/features/assets/open_safe.h"
#include "app/features/shell/session_tabs.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/features/assets/assets_screen_support.h"
#include "virel_design/src/controls/fingerprint_label.h"

#include <QAbstractButton>

namespace virel::test {
namespace {

using SessionRef = std::shared_ptr<const LiveSession>;

// Drives the asset page's quick actions end to end and checks both what the user sees and what is
// left in the database, the session manager and the server. SetUp creates the vault first because
// stored credentials are encrypted through it; the SSH tests then start the server with a new key,
// store the asset and open the page before connecting. Opens run asynchronously, so the helpers
// poll for a ready session or a visible dialog and return null on timeout. Restarting the server
// with another key is how a test makes the stored fingerprint stale.
class AssetOpenServerTest : public AssetsScreenTest {
  protected:
    void SetUp() override {
        AssetsScreenTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the steps below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        env = SshServerEnv::load();
        sshd = std::make_unique<PrivateSshd>(env);
        vault = await(container->read(vaultServiceProvider));
        await(vault->create(kRight));
        credentials = await(container->read(credentialRepositoryProvider));
        sessions = container->read(sessionManagerProvider);
    }
    // The base fixture goes first, while the server and the services still exist; the members then
    // follow in the reverse order of SetUp, the server last. Resetting a member that an early
    // return in SetUp left null does nothing.
    void TearDown() override {
        AssetsScreenTest::TearDown();
        sessions.reset();
        credentials.reset();
        vault.reset();
        sshd.reset();
    }

    // Encrypts the secret with the vault and stores it under an id that doubles as its name. The
    // id is returned so that a caller can assign it straight to an asset's credentialId.
    QString storeCredential(const QString& id, const QString& secret) {
        Credential c;
        c.id = id;
        c.name = id;
        c.kind = CredentialKind::password;
        c.ciphertext = await(vault->encryptSecret(secret));
        await(credentials->upsert(c));
        return c.id;
    }
    // "web": a host on the test's own sshd, logging in as the password user with a stored credential.
    Asset web() {
        Asset a = fixtureAsset("web", "web", AssetType::host, env.host, sshd->port(), env.passwordUser);
        a.credentialId = QStringLiteral("cred-web");
        return a;
    }
    void storeWeb() {
        storeCredential(QStringLiteral("cred-web"), env.password);
        store(web());
    }
    // The argument is pasted after FROM, so it may carry a WHERE clause as well as the table name.
    // COUNT(*) without GROUP BY yields one row even when nothing matches, so first() has a row to
    // read.
    qint64 count(const QString& from) {
        const std::shared_ptr<VirelDatabase> db = await(container->read(databaseProvider));
        const QList<DbRow> rows = await(db->select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + from));
        return rows.first().value(QStringLiteral("n")).toLongLong();
    }
    // Looks the key up by the server's current host and port, so comparing it with a key from
    // before a restart relies on the port staying the same. With no stored key the result is a
    // null string.
    QString storedFingerprint() {
        const std::optional<SshHostKey> key = await(credentials->findHostKey(env.host, sshd->port()));
        return key ? key->fingerprint : QString();
    }
    // The asset's session of that kind once it is ready and its open has ended, history written (null when
    // none got there in time). A tab closed before the open ended would cancel it.
    SessionRef readySession(const QString& assetId, SessionKind kind) {
        const std::shared_ptr<ConnectionOrchestrator> orchestrator = await(container->read(orchestratorProvider));
        SessionRef ready;
        waitUntil(
            [&] {
                // A reusable session may still be connecting, so its status is checked here too,
                // and the result is kept only once the orchestrator has finished with the same
                // asset and kind.
                const SessionRef s = sessions->findReusable(assetId, kind);
                if (s && s->status == LiveSessionStatus::ready && !orchestrator->isInflight(assetId, kind)) ready = s;
                return ready != nullptr;
            },
            30000);
        return ready;
    }
    // No session of the asset is connecting or ready: whatever the attempts left is a failed tab.
    bool noLiveSession(const QString& assetId) const {
        for (const SessionRef& s : sessions->sessions()) {
            // Any status other than error counts as live. An asset with no sessions at all passes
            // as well.
            if (s->asset.id == assetId && s->status != LiveSessionStatus::error) return false;
        }
        return true;
    }
    // Polls until a trust dialog is visible, or returns null after timeoutMs. Hidden dialogs are
    // skipped because one that was already answered may still be a child of the window.
    HostKeyTrustDialog* trustDialog(int timeoutMs = 30000) {
        HostKeyTrustDialog* found = nullptr;
        waitUntil(
            [&] {
                for (HostKeyTrustDialog* d : window->findChildren<HostKeyTrustDialog*>()) {
                    if (d->isVisible()) found = d;
                }
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }
    // Gives a closing dialog time to go and succeeds at the first moment none is visible, so call
    // it after the dialog has been answered.
    bool noTrustDialog() {
        return waitUntil([&] {
            for (HostKeyTrustDialog* d : window->findChildren<HostKeyTrustDialog*>()) {
                if (d->isVisible()) return false;
            }
            return true;
        });
    }

    SshServerEnv env;
    // Held by pointer because it is built from env, which is loaded only in SetUp.
    std::unique_ptr<PrivateSshd> sshd;
    std::shared_ptr<VaultService> vault;
    std::shared_ptr<CredentialRepository> credentials;
    std::shared_ptr<SessionManager> sessions;
};

// The label serves twice: as the text of the button to tap and as the test's name suffix, which
// GoogleTest limits to letters, digits and underscores.
struct OpenKind {
    const char* label;
    SessionKind kind;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OpenKind; without it a failure would print the struct's raw bytes.
void PrintTo(const OpenKind& open, std::ostream* os) { *os << open.label; }

class TrustDialogTest : public AssetOpenServerTest, public ::testing::WithParamInterface<OpenKind> {};

// Walks through three server keys. The stored fingerprint stays at the first through a cancel, a
// tap outside and a consent to the outdated second key, and moves to the third only when the third
// is the key shown and accepted.
TEST_P(TrustDialogTest, EachConsentTrustsTheKeyItShowed) {
    const QString label = QString::fromLatin1(GetParam().label);
    const SessionKind kind = GetParam().kind;
    const QString first = sshd->startWithNewKey();
    storeWeb();
    openPage(420, 760);
    ASSERT_TRUE(loaded());

    // First contact: the session is ready and the key stored as ssh-keygen prints it.
    click(actionButton("web", label));
    SessionRef session = readySession("web", kind);
    ASSERT_TRUE(session);
    EXPECT_EQ(sessionTabLabel(*session), label + QStringLiteral(" · web"));
    EXPECT_EQ(storedFingerprint(), first);
    EXPECT_EQ(noticeText(), QString()) << "success says nothing";
    // The user closes the tab; the server is reinstalled meanwhile.
    sessions->close(session->id);

    const QString second = sshd->startWithNewKey();
    click(actionButton("web", label));
    HostKeyTrustDialog* dialog = trustDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->contentText(),
              QStringLiteral("远程主机指纹与本地记录不一致，可能是重装系统，也可能是中间人攻击。\n\n新指纹：\n") +
                  second + QStringLiteral("\n\n仅在确认主机可信后继续。"));
    // The grab names carry only the appearance, not the session kind, so one of the two parameter
    // runs is enough to produce them.
    if (kind == SessionKind::ssh) {
        for (auto [appearance, name] :
             {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
              std::pair{design::VirelAppearance::light, "light"}}) {
            theme->setAppearance(appearance, false);
            // Lets the appearance change settle before the label is measured and grabbed.
            drainEvents();
            // Every line of the fingerprint has its room in the dialog.
            design::FingerprintLabel* fingerprint = dialog->fingerprintLabel();
            EXPECT_GE(fingerprint->height(), fingerprint->heightForWidth(fingerprint->width()));
            // The wrapped lines joined together must give back the whole fingerprint, so wrapping
            // neither drops nor adds a character.
            EXPECT_EQ(fingerprint->linesFor(fingerprint->width()).join(QString()), second);
            grab(QStringLiteral("assets_trust_dialog_%1").arg(name), dialog);
        }
        theme->setAppearance(design::VirelAppearance::dark, false);
    }
    click(dialog->cancelButton());
    ASSERT_TRUE(noTrustDialog());
    EXPECT_TRUE(noLiveSession("web"));
    // Cancelling must not store the second key, or the next tap would connect without asking.
    EXPECT_EQ(storedFingerprint(), first);

    // A tap beside the dialog answers nothing.
    click(actionButton("web", label));
    ASSERT_TRUE(trustDialog());
    tapOutside();
    ASSERT_TRUE(noTrustDialog());
    EXPECT_TRUE(noLiveSession("web"));
    EXPECT_EQ(storedFingerprint(), first);

    // The key changes again while the user reads the dialog: the consent names the key shown, which the
    // server no longer has, so the reconnect is refused and the newer key is asked about.
    click(actionButton("web", label));
    dialog = trustDialog();
    ASSERT_TRUE(dialog);
    const QString third = sshd->startWithNewKey();
    // A QPointer turns null when the dialog is destroyed, so a new dialog that happens to get the
    // same address is not mistaken for the old one.
    QPointer<HostKeyTrustDialog> firstAsked(dialog);
    click(dialog->trustButton());
    ASSERT_TRUE(waitUntil(
        [&] {
            // The short inner timeout keeps each poll brief, while the outer wait allows 30
            // seconds for the reconnect. Checking for the third key rules out the old dialog still
            // being on its way out.
            HostKeyTrustDialog* next = trustDialog(100);
            return next && next != firstAsked && next->contentText().contains(third);
        },
        30000));
    EXPECT_TRUE(noLiveSession("web"));
    // Neither the second key, which was consented to, nor the third, which was only offered, has
    // been stored yet.
    EXPECT_EQ(storedFingerprint(), first);

    click(trustDialog()->trustButton());
    session = readySession("web", kind);
    ASSERT_TRUE(session);
    EXPECT_EQ(sessionTabLabel(*session), label + QStringLiteral(" · web"));
    EXPECT_EQ(storedFingerprint(), third);
    EXPECT_TRUE(noTrustDialog());
    // Guards the scenario itself: had the restart brought back the same key, the refused consent
    // above would prove nothing.
    EXPECT_NE(second, third);
}

// The label becomes the last part of the test name, as in
// SshAndSftp/TrustDialogTest.EachConsentTrustsTheKeyItShowed/SFTP.
INSTANTIATE_TEST_SUITE_P(SshAndSftp, TrustDialogTest,
                         ::testing::Values(OpenKind{"SSH", SessionKind::ssh}, OpenKind{"SFTP", SessionKind::sftp}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AssetOpenServerTest, ASecondTapWhileTheOpenRunsJoinsIt) {
    sshd->startWithNewKey();
    storeWeb();
    openPage(420, 760);
    ASSERT_TRUE(loaded());
    const std::shared_ptr<ConnectionOrchestrator> orchestrator = await(container->read(orchestratorProvider));

    // The server holds back its first word, so both taps land while the first open is still connecting.
    sshd->pause();
    click(actionButton("web", "SSH"));
    // Kept in a variable and asserted only after resume(), because a failed ASSERT here would
    // return with the server still paused. The same goes for the button's state and the session
    // list below.
    const bool inflight = waitUntil([&] { return orchestrator->isInflight("web", SessionKind::ssh); });
    design::VirelButton* again = actionButton("web", "SSH");
    const bool enabled = again && again->isEnabled();
    click(again);
    drainEvents();
    const QList<SessionRef> during = sessions->sessions();
    sshd->resume();
    ASSERT_TRUE(inflight);
    EXPECT_TRUE(enabled) << "the action stays enabled while its open runs";
    ASSERT_EQ(during.size(), 1);
    EXPECT_EQ(during.first()->status, LiveSessionStatus::connecting);

    const SessionRef session = readySession("web", SessionKind::ssh);
    ASSERT_TRUE(session);
    // Compares pointers, so the session that became ready must be the very object that was
    // connecting during the pause, not a replacement with the same asset.
    EXPECT_EQ(session, during.first()) << "the one session the first tap opened";
    EXPECT_EQ(sessions->sessions().size(), 1);
    // Counted on the server's side, so a second login would show even if its session had already
    // been dropped.
    EXPECT_EQ(sshd->acceptedLogins(), 1) << "one connect";
    EXPECT_EQ(count("sessions_meta WHERE asset_id = 'web'"), 1);
    EXPECT_EQ(noticeText(), QString());
}

TEST_F(AssetOpenServerTest, CompleteAssetEditorReportsAChangedKeyInItsNotice) {
    sshd->startWithNewKey();
    storeWeb();
    openPage();
    ASSERT_TRUE(loaded());
    const AssetOpeners openers = container->read(assetOpenersProvider);
    // This first open contacts an unknown server and so stores its key, giving the later open
    // something to conflict with.
    await(openers.openSsh(web(), false, QString()));
    const QString trusted = storedFingerprint();
    ASSERT_FALSE(trusted.isEmpty());
    // Leaves no ready session behind, so the open after the save has to connect and meet the new
    // key.
    sessions->closeAll();

    sshd->startWithNewKey();
    await(completeAssetEditor(page.data(), *container, web()));
    // Only the start of the message is compared, since the fingerprint after "SHA256:" differs
    // with every generated key.
    EXPECT_TRUE(noticeText().startsWith(
        QStringLiteral("已保存，连接失败：VirelException(host_key_changed): SSH 主机指纹已变更: SHA256:")))
        << noticeText().toStdString();
    design::NoticeArea* area = window->findChild<design::NoticeArea*>();
    EXPECT_EQ(area->fillColor(), design::VirelPalette::of(page).danger());
    EXPECT_TRUE(waitUntil([&] { return page->listView()->cardFor("web") != nullptr; }));
    EXPECT_TRUE(noTrustDialog()) << "the editor's open asks nothing";
    EXPECT_EQ(storedFingerprint(), trusted);
    EXPECT_TRUE(noLiveSession("web"));
}

TEST_F(AssetOpenServerTest, OpenQueryConnectsWithTheCredentialAndReportsItsAbsence) {
    const PgServer server = PgServer::tls();
    Asset live = fixtureAsset("pg-live", "pg-live", AssetType::postgres, server.host, server.port, server.user);
    live.databaseName = server.database;
    live.credentialId = storeCredential(QStringLiteral("cred-pg"), server.password);
    store(live);
    // Same server and user as the asset above but no credentialId, so the missing credential is
    // what sets the two apart.
    store(fixtureAsset("orders", "orders", AssetType::postgres, server.host, server.port, server.user));
    openPage(420, 760);
    ASSERT_TRUE(loaded());

    click(actionButton("pg-live", "打开查询"));
    const SessionRef session = readySession("pg-live", SessionKind::postgres);
    ASSERT_TRUE(session);
    EXPECT_EQ(sessionTabLabel(*session), QStringLiteral("PG · pg-live"));
    EXPECT_EQ(noticeText(), QString()) << "success says nothing";

    click(actionButton("orders", "打开查询"));
    // Waiting for any text is enough, because the successful open before it was just seen to leave
    // the notice empty.
    ASSERT_TRUE(waitUntil([&] { return !noticeText().isEmpty(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("VirelException(no_credential): 资产未绑定凭据"));
    EXPECT_TRUE(noLiveSession("orders"));
    expectNoticeGoesAfterFourSeconds();
}

TEST_F(AssetOpenServerTest, DeleteKeepsTheCredentialAndTheOpenTab) {
    sshd->startWithNewKey();
    storeWeb();
    store(fixtureAsset("panel", "panel-web", AssetType::baota, env.host, 8888));
    link("l1", "panel", "web");
    // One link ties web to another asset and one ties web to itself; deleting web must remove both
    // rows.
    link("l2", "web", "web", "related");
    tag("t-prod", "prod");
    tag("t-ops", "ops");
    // Both assets carry t-ops, so the checks below can tell removing web's tag rows from removing
    // the tag itself or the panel's use of it.
    setTags("web", {"t-prod", "t-ops"});
    setTags("panel", {"t-ops"});
    openPage(420, 720);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(page->listView()->cardFor("panel")->linkedHostText(), QStringLiteral("关联主机：web"));
    click(actionButton("web", "SSH"));
    // The wait also covers the history row, so the count of one in sessions_meta after the delete
    // does not depend on timing.
    const SessionRef session = readySession("web", SessionKind::ssh);
    ASSERT_TRUE(session);

    page->listView()->cardFor("web")->pickMenuItem("delete");
    AssetDeleteDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window->findChild<AssetDeleteDialog*>()) && dialog->isVisible(); }));
    const std::pair<design::VirelAppearance, const char*> appearances[] = {{design::VirelAppearance::dark, "dark"},
                                                                           {design::VirelAppearance::soft, "soft"},
                                                                           {design::VirelAppearance::light, "light"}};
    for (const auto& [appearance, name] : appearances) {
        theme->setAppearance(appearance, false);
        grab(QStringLiteral("assets_delete_dialog_empty_%1").arg(name), dialog);
    }
    // A tap beside the dialog does not close it.
    tapOutside();
    drainEvents();
    ASSERT_TRUE(dialog->isVisible());
    // The trailing space is deliberate: the delete below goes through, so the typed name need not
    // match the asset's name to the last blank.
    typeText(dialog->nameField(), "web ");
    for (const auto& [appearance, name] : appearances) {
        theme->setAppearance(appearance, false);
        grab(QStringLiteral("assets_delete_dialog_typed_%1").arg(name), dialog);
    }
    theme->setAppearance(design::VirelAppearance::dark, false);
    click(dialog->confirmButton());

    // The source is checked for null before use, and the wait ends once the reloaded list no
    // longer holds web; the checks that follow rely on the delete having finished.
    ASSERT_TRUE(waitUntil([&] { return page->source() && !page->source()->indexOfId.contains("web"); }));
    EXPECT_FALSE(page->listView()->cardFor("web"));
    EXPECT_EQ(page->listView()->cardFor("panel")->linkedHostText(), QString());
    EXPECT_EQ(count("asset_tags WHERE asset_id = 'web'"), 0);
    EXPECT_EQ(count("asset_links WHERE from_asset_id = 'web' OR to_asset_id = 'web'"), 0);
    EXPECT_EQ(count("asset_tags WHERE asset_id = 'panel'"), 1) << "another asset's tags stay";
    EXPECT_EQ(count("sessions_meta WHERE asset_id = 'web'"), 1) << "the session history stays";
    EXPECT_TRUE(await(credentials->get("cred-web")).has_value()) << "the credential stays";
    EXPECT_EQ(await(repository->listTags()).size(), 2) << "the tags stay";
    EXPECT_FALSE(storedFingerprint().isEmpty()) << "the trusted key stays";
    // The manager must still return the same session object, and the next check requires it to be
    // ready, so deleting the asset neither closes nor replaces its connection.
    EXPECT_EQ(sessions->find(session->id), session) << "the open tab stays";
    EXPECT_EQ(session->status, LiveSessionStatus::ready);
}

}  // namespace
}  // namespace virel::test
