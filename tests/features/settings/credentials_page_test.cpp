// The credentials page offscreen over a real vault (its database file sealed with a key in the test run's
// keyring, the real vault service and repositories), clicked and keyed as a user does.

#include "app/features/settings/credentials_page.h"

#include "app/application/connect/connect_providers.h"
#include "app/features/settings/credential_icons.h"
#include "tests/data/database/support/database_hold.h"
#include "tests/features/settings/credential_pages_support.h"
#include "tests/support/log_history.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/theme_controller.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

class CredentialsPageTest : public CredentialPagesTest {
  protected:
    Credential storeCredential(const QString& id, const QString& name, CredentialKind kind, const QString& secret) {
        Credential c;
        c.id = id;
        c.name = name;
        c.kind = kind;
        c.ciphertext = await(service->encryptSecret(secret));
        await(credentials->upsert(c));
        return c;
    }
    CredentialsPage* open() {
        page = place(new CredentialsPage(container, &host));
        EXPECT_TRUE(waitUntil([this] { return settled(page->list()); }));
        return page;
    }
    void askToDelete(int row) {
        ASSERT_LT(row, page->list()->rows().size());
        click(page->list()->rows()[row]->deleteButton());
        ASSERT_TRUE(waitUntil([this] { return question() != nullptr; }));
    }
    qint64 boundAssets(const QString& credentialId) {
        const auto rows = await(
            db->select(QStringLiteral("SELECT COUNT(*) AS n FROM assets WHERE credential_id = ?"), {credentialId}));
        return rows.first().value(QStringLiteral("n")).toLongLong();
    }

    CredentialsPage* page = nullptr;
};

TEST_F(CredentialsPageTest, AVaultWithoutCredentialsShowsTheEmptyTextAndNoList) {
    open();
    EXPECT_EQ(page->list()->state(), SettingsListBody::State::empty);
    EXPECT_TRUE(page->list()->emptyLabel()->isVisible());
    EXPECT_EQ(page->list()->emptyLabel()->text(),
              QStringLiteral("尚无凭据。在资产编辑中填写密码/私钥即可自动入库（仅存密文）。"));
    EXPECT_TRUE(page->list()->rows().isEmpty());
    EXPECT_FALSE(page->list()->findChild<QWidget*>(QStringLiteral("settingsList"))->isVisible());
    EXPECT_FALSE(page->list()->spinner()->isVisible());
}

TEST_F(CredentialsPageTest, RowsByNameShowTheKindAndTheCipherLengthButNoSecret) {
    const Credential web = storeCredential("c-web", "web", CredentialKind::password, "hunter2");
    const Credential deploy =
        storeCredential("c-deploy", "deploy", CredentialKind::privateKey,
                        "-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n-----END OPENSSH PRIVATE KEY-----");
    const Credential api = storeCredential("c-api", "api", CredentialKind::token, "tok-123");
    const Credential markup = storeCredential("c-markup", "<b>x", CredentialKind::password, "p");
    open();
    ASSERT_EQ(page->list()->state(), SettingsListBody::State::rows);
    EXPECT_EQ(titles(page->list()), QStringList({"<b>x", "api", "deploy", "web"}));

    const struct {
        const Credential& credential;
        design::VirelIcon icon;
        const char* kind;
    } expected[] = {{markup, credentialPasswordIcon(), "password"},
                    {api, credentialPasswordIcon(), "token"},
                    {deploy, credentialKeyIcon(), "privateKey"},
                    {web, credentialPasswordIcon(), "password"}};
    for (int i = 0; i < 4; ++i) {
        const SettingsListRow* row = page->list()->rows()[i];
        const Credential& c = expected[i].credential;
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(row->leadingIcon(), expected[i].icon);
        ASSERT_GT(c.ciphertext.size(), 0);
        EXPECT_EQ(row->subtitleLabel()->text(), QString::fromLatin1(expected[i].kind) + QStringLiteral(" · 密文 ") +
                                                    QString::number(c.ciphertext.size()) + QStringLiteral("B"));
        EXPECT_EQ(row->subtitleLabel()->textFont().pixelSize(), 11);
        EXPECT_EQ(row->subtitleLabel()->color(), design::VirelColor(design::VirelColorRole::textMuted));
        EXPECT_EQ(row->deleteButton()->isVisible(), true);
    }
    EXPECT_TRUE(page->list()->rows()[1]->subtitleLabel()->text().startsWith(QStringLiteral("token · 密文 ")));
    EXPECT_NE(credentialKeyIcon(), credentialPasswordIcon());

    // The name is shown as typed in the question too.
    askToDelete(0);
    EXPECT_EQ(question()->text(), QStringLiteral("将删除「<b>x」。绑定该凭据的资产需重新填写密码。"));
    click(question()->cancelButton());
    EXPECT_TRUE(waitUntil([this] { return questionGone(); }));
}

TEST_F(CredentialsPageTest, DeletingACredentialLeavesTheAssetsThatUsedItWithoutOne) {
    const Credential shared = storeCredential("c-shared", "shared", CredentialKind::password, "s3cret");
    storeCredential("c-other", "other", CredentialKind::password, "other");
    for (const char* id : {"a1", "a2", "a3"}) storeAsset(QString::fromLatin1(id), AssetType::host, shared.id);
    storeAsset(QStringLiteral("a4"), AssetType::host, QStringLiteral("c-other"));
    open();
    ASSERT_EQ(titles(page->list()), QStringList({"other", "shared"}));

    askToDelete(1);
    click(question()->confirmButton());
    ASSERT_TRUE(waitUntil([this] { return questionGone() && settled(page->list()) && page->reloadCount() == 1; }));
    EXPECT_EQ(titles(page->list()), QStringList({"other"}));
    EXPECT_EQ(await(credentials->get(shared.id)), std::nullopt);
    EXPECT_EQ(boundAssets(shared.id), 0);
    EXPECT_EQ(count("assets"), 4) << "the assets stay";
    EXPECT_EQ(boundAssets(QStringLiteral("c-other")), 1);

    // An asset left without its credential cannot connect until the editor stores a new secret.
    const std::shared_ptr<ConnectionOrchestrator> orchestrator = await(container.read(orchestratorProvider));
    const Asset orphan = await(assets->listAssets(QStringLiteral("a2"))).first();
    EXPECT_EQ(orphan.credentialId, std::nullopt);
    try {
        await(orchestrator->openSsh(orphan));
        ADD_FAILURE() << "an asset without a credential connected";
    } catch (const VirelException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("VirelException(no_credential): 资产未绑定凭据"));
    }
}

TEST_F(CredentialsPageTest, CancelATapOutsideAndEscapeDeleteNothing) {
    storeCredential("c-1", "alpha", CredentialKind::password, "a");
    storeCredential("c-2", "beta", CredentialKind::token, "b");
    open();
    const struct {
        const char* way;
        std::function<void()> answer;
    } ways[] = {
        {"取消", [this] { click(question()->cancelButton()); }},
        {"a tap outside", [this] { tapOutside(); }},
        {"Escape", [this] { QTest::keyClick(question(), Qt::Key_Escape); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        askToDelete(1);
        way.answer();
        ASSERT_TRUE(waitUntil([this] { return questionGone(); }));
        drainEvents();
        EXPECT_EQ(count("credentials"), 2);
        EXPECT_EQ(titles(page->list()), QStringList({"alpha", "beta"}));
        EXPECT_EQ(page->reloadCount(), 0);
    }
}

TEST_F(CredentialsPageTest, AFailedDeleteKeepsTheRowAndReadsNothingAgain) {
    storeCredential("c-1", "alpha", CredentialKind::password, "a");
    holdRepository();
    held->failDeletes = true;
    open();
    ASSERT_EQ(held->reads, 1);
    askToDelete(0);
    click(question()->confirmButton());
    ASSERT_TRUE(waitUntil([this] { return held->deletes == 1 && questionGone(); }));
    EXPECT_TRUE(waitUntil([] {
        return countLogged(QStringLiteral("credential not deleted: "
                                          "VirelException(null): delete refused by the test")) >= 1;
    }));
    drainEvents();
    EXPECT_EQ(titles(page->list()), QStringList({"alpha"}));
    EXPECT_EQ(page->reloadCount(), 0);
    EXPECT_EQ(held->reads, 1) << "no read after a failed delete";
    EXPECT_EQ(count("credentials"), 1);
}

TEST_F(CredentialsPageTest, AFailedReadLeavesTheProgressIndicator) {
    storeCredential("c-1", "alpha", CredentialKind::password, "a");
    holdRepository();
    held->failReads = true;
    page = place(new CredentialsPage(container, &host));
    ASSERT_TRUE(waitUntil([this] { return held->reads == 1; }));
    EXPECT_TRUE(waitUntil([] {
        return countLogged(QStringLiteral("credentials not read: "
                                          "VirelException(null): read refused by the test")) >= 1;
    }));
    drainEvents();
    EXPECT_EQ(page->list()->state(), SettingsListBody::State::reading);
    EXPECT_TRUE(page->list()->spinner()->isVisible());
    EXPECT_FALSE(page->list()->emptyLabel()->isVisible());
}

TEST_F(CredentialsPageTest, AReloadDropsTheListAtOnceAndShowsProgressUntilItsReadHasRun) {
    storeCredential("c-1", "alpha", CredentialKind::password, "a");
    open();
    ASSERT_EQ(titles(page->list()), QStringList({"alpha"}));
    {
        DatabaseHold hold(*db);
        ASSERT_TRUE(hold.isHolding());
        page->reload();
        // The read waits behind the test's job: what the page shows now is what it shows during any slow read.
        ASSERT_TRUE(DatabaseHold::waitForQueued(*db, 1));
        Credential beta;
        beta.id = QStringLiteral("c-2");
        beta.name = QStringLiteral("beta");
        beta.ciphertext = QStringLiteral("AAAA");
        QCoro::Task<void> adding = credentials->upsert(beta);
        ASSERT_TRUE(DatabaseHold::waitForQueued(*db, 2));
        drainEvents();
        EXPECT_EQ(page->list()->state(), SettingsListBody::State::reading);
        EXPECT_TRUE(page->list()->rows().isEmpty());
        EXPECT_TRUE(page->list()->spinner()->isVisible());
        EXPECT_TRUE(page->list()->spinner()->isSpinning());
        hold.release();
        await(std::move(adding));
    }
    ASSERT_TRUE(waitUntil([this] { return settled(page->list()); }));
    // The read was queued before the insert, so it ran first.
    EXPECT_EQ(titles(page->list()), QStringList({"alpha"}));
    EXPECT_EQ(page->reloadCount(), 1);
}

TEST_F(CredentialsPageTest, AnOlderReadFinishingLastIsDropped) {
    storeCredential("c-1", "alpha", CredentialKind::password, "a");
    holdRepository();
    held->holdNextRead();
    page = place(new CredentialsPage(container, &host));
    ASSERT_TRUE(waitUntil([this] { return held->reads == 1; }));
    storeCredential("c-2", "beta", CredentialKind::password, "b");
    page->reload();
    ASSERT_TRUE(waitUntil([this] { return settled(page->list()); }));
    EXPECT_EQ(titles(page->list()), QStringList({"alpha", "beta"}));

    // The first read read the vault before beta was stored and finishes only now.
    held->letGo();
    ASSERT_TRUE(waitUntil([this] { return held->readsDone == 2; }));
    drainEvents();
    EXPECT_EQ(titles(page->list()), QStringList({"alpha", "beta"}));
}

}  // namespace
}  // namespace virel::test
