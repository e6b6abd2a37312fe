// The trusted host-key page offscreen over a real vault database, clicked as a user does; its rows written
// straight into the vault here (the sshd test connects for them).

#include "app/features/settings/host_keys_page.h"

#include "app/features/settings/credentials_page.h"
#include "tests/features/settings/credential_pages_support.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_fonts.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// A fingerprint of the form ssh-keygen prints: "SHA256:" and 43 Base64 characters.
QString fingerprintOf(char fill) { return QStringLiteral("SHA256:") + QString(43, QLatin1Char(fill)); }

// The helpers share one page and one vault: trust() writes rows beneath the page, open() builds
// the page and waits for its first read, and refresh() and askToDelete() click on what open() left
// in page. A test that needs rows from the start calls trust() first.
class HostKeysPageTest : public CredentialPagesTest {
  protected:
    // Writes through the repository, past the page, so an open page gets such a row with its next
    // read. The fill character tells keys apart: 'B' gives "SHA256:" and 43 times B.
    void trust(const QString& host, int port, char fill = 'A', const QString& algorithm = "ssh-ed25519") {
        await(credentials->upsertHostKey(SshHostKey::seen(host, port, fingerprintOf(fill), algorithm)));
    }
    HostKeysPage* open() {
        page = place(new HostKeysPage(container, &host));
        // EXPECT, since gtest's ASSERT macros return without a value and so do not compile in a
        // function that returns the page.
        EXPECT_TRUE(waitUntil([this] { return settled(page->list()); }));
        return page;
    }
    // Returns with the question on screen and unanswered; the caller confirms, cancels or taps
    // outside. The row is an index into the list as it is shown now.
    void askToDelete(int row) {
        ASSERT_LT(row, page->list()->rows().size());
        click(page->list()->rows()[row]->deleteButton());
        ASSERT_TRUE(waitUntil([this] { return question() != nullptr; }));
    }
    void refresh() {
        // The count must rise within the click itself. Waiting for a settled list alone could pass
        // at once on the old rows, before the new read had begun.
        const int before = page->reloadCount();
        click(page->refreshButton());
        ASSERT_EQ(page->reloadCount(), before + 1);
        ASSERT_TRUE(waitUntil([this] { return settled(page->list()); }));
    }

    // Null until a test opens the page; refresh() and askToDelete() use it unchecked.
    HostKeysPage* page = nullptr;
};

TEST_F(HostKeysPageTest, ThePanelWithoutTrustedHostsShowsTheEmptyText) {
    open();
    EXPECT_EQ(page->title(), QStringLiteral("SSH 主机密钥"));
    EXPECT_EQ(page->padding(), QMargins(0, 0, 0, 0));
    EXPECT_TRUE(page->expand());
    EXPECT_TRUE(page->refreshButton()->isVisible());
    EXPECT_EQ(page->list()->state(), SettingsListBody::State::empty);
    EXPECT_EQ(page->list()->emptyLabel()->text(),
              QStringLiteral("尚无已信任主机。首次 SSH/SFTP 连接成功后会自动记录指纹。"));
    EXPECT_EQ(page->list()->emptyLabel()->color(), design::VirelColor(design::VirelColorRole::textSecondary));
    EXPECT_TRUE(page->list()->rows().isEmpty());
}

// The keys go in out of order, so the expected order cannot come from insertion. Ports must sort
// as numbers: as text, 10022 would come before 2222.
TEST_F(HostKeysPageTest, KeysAreListedByHostThenPortAndARefreshListsANewOne) {
    trust("db.example", 22, 'D');
    trust("10.0.0.5", 2222, 'B', "rsa-sha2-512");
    trust("10.0.0.5", 22, 'A');
    open();
    EXPECT_EQ(titles(page->list()), QStringList({"10.0.0.5:22", "10.0.0.5:2222", "db.example:22"}));
    const SettingsListRow* row = page->list()->rows()[1];
    EXPECT_EQ(row->subtitleLabel()->text(), QStringLiteral("rsa-sha2-512 · ") + fingerprintOf('B'));
    EXPECT_EQ(row->titleLabel()->textFont().family(), design::kMonoFontFamily);
    EXPECT_EQ(row->subtitleLabel()->textFont().family(), design::kMonoFontFamily);
    EXPECT_EQ(row->subtitleLabel()->textFont().pixelSize(), 11);
    EXPECT_EQ(row->deleteButton()->toolTip(), QStringLiteral("删除信任"));
    EXPECT_TRUE(row->leadingIcon().isNull());

    trust("10.0.0.5", 10022, 'C');
    refresh();
    EXPECT_EQ(titles(page->list()), QStringList({"10.0.0.5:22", "10.0.0.5:2222", "10.0.0.5:10022", "db.example:22"}));
}

TEST_F(HostKeysPageTest, DeletingOneOfTwoPortsOfAHostLeavesTheOther) {
    trust("10.0.0.5", 22, 'A');
    trust("10.0.0.5", 2222, 'B');
    open();
    askToDelete(0);
    EXPECT_EQ(question()->text(), QStringLiteral("下次连接 10.0.0.5:22 将自动信任届时遇到的主机密钥。"
                                                 "若当前网络不可信，请勿随意删除后重连。"));
    EXPECT_EQ(question()->confirmButton()->text(), QStringLiteral("删除"));
    EXPECT_EQ(question()->cancelButton()->text(), QStringLiteral("取消"));
    click(question()->confirmButton());
    // All three conditions are needed: the list may still be settled on its old rows when the
    // question goes, and only the count shows that the read after the delete has begun. The first
    // read is not counted, hence 1.
    ASSERT_TRUE(waitUntil([this] { return questionGone() && settled(page->list()) && page->reloadCount() == 1; }));
    EXPECT_EQ(titles(page->list()), QStringList({"10.0.0.5:2222"}));
    // The vault is asked too, since a row missing from the list does not prove that the key was
    // deleted.
    EXPECT_EQ(await(credentials->findHostKey("10.0.0.5", 22)), std::nullopt);
    EXPECT_EQ(await(credentials->findHostKey("10.0.0.5", 2222))->fingerprint, fingerprintOf('B'));

    // A tap outside answers nothing.
    askToDelete(0);
    tapOutside();
    ASSERT_TRUE(waitUntil([this] { return questionGone(); }));
    // Lets a delete started by mistake run before the table and the reload count are checked.
    drainEvents();
    EXPECT_EQ(count("ssh_host_keys"), 1);
    EXPECT_EQ(page->reloadCount(), 1);
}

TEST_F(HostKeysPageTest, AFailedDeleteKeepsTheRowAndReadsNothingAgain) {
    trust("10.0.0.5", 22);
    // Before open(), so that the page's first read already goes through the held repository and is
    // counted.
    holdRepository();
    held->failDeletes = true;
    open();
    askToDelete(0);
    click(question()->confirmButton());
    // The delete counter proves that the attempt reached the repository; a question that merely
    // closed would leave the same row behind.
    ASSERT_TRUE(waitUntil([this] { return held->deletes == 1 && questionGone(); }));
    drainEvents();
    EXPECT_EQ(titles(page->list()), QStringList({"10.0.0.5:22"}));
    // The one read is the opening one.
    EXPECT_EQ(held->reads, 1);
    EXPECT_EQ(page->reloadCount(), 0);
    EXPECT_EQ(count("ssh_host_keys"), 1);
}

TEST_F(HostKeysPageTest, OnlyTheNewestReadIsShown) {
    trust("10.0.0.5", 22);
    holdRepository();
    held->holdNextRead();
    // Not open(), which waits for a settled list: the first read is held back here.
    page = place(new HostKeysPage(container, &host));
    ASSERT_TRUE(waitUntil([this] { return held->reads == 1; }));
    // Stored once the first read is counted, so the refresh's read is the one sure to include it.
    trust("10.0.0.6", 22);
    click(page->refreshButton());
    ASSERT_TRUE(waitUntil([this] { return settled(page->list()); }));
    EXPECT_EQ(titles(page->list()), QStringList({"10.0.0.5:22", "10.0.0.6:22"}));

    held->letGo();
    // Both reads are finished now, the older one last. Draining the events gives its late answer
    // the chance to replace the list, which must stay as it was.
    ASSERT_TRUE(waitUntil([this] { return held->readsDone == 2; }));
    drainEvents();
    EXPECT_EQ(titles(page->list()), QStringList({"10.0.0.5:22", "10.0.0.6:22"}));
}

TEST_F(HostKeysPageTest, ALongFingerprintIsCutAtTwoLinesInANarrowWindow) {
    trust("10.0.0.5", 22);
    // Sized before the page is built. The subtitle has 64 characters: 11 of the algorithm, 3 of
    // the separator and 50 of the fingerprint.
    host.resize(340, 520);
    open();
    const design::VirelLabel* subtitle = page->list()->rows()[0]->subtitleLabel();
    const QStringList lines = subtitle->shownLines(subtitle->width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    // Only the drawn lines are cut; text() still holds the whole fingerprint.
    EXPECT_TRUE(subtitle->text().startsWith(lines[0]));
    savePng(composeOver(host, {}), QStringLiteral("host_keys_narrow"));
}

// Both pages and both questions, in each appearance, at the size of their dialogs.
TEST_F(HostKeysPageTest, ScreensInEachAppearance) {
    const std::pair<design::VirelAppearance, const char*> appearances[] = {{design::VirelAppearance::dark, "dark"},
                                                                           {design::VirelAppearance::soft, "soft"},
                                                                           {design::VirelAppearance::light, "light"}};
    for (const auto& [appearance, name] : appearances) {
        design::ThemeController theme(appearance);
        const QString suffix = QString::fromUtf8(name);
        // The previous appearance left its rows in both tables, and the first pass of the inner
        // loop needs them empty.
        await(db->execute(QStringLiteral("DELETE FROM ssh_host_keys")));
        await(db->execute(QStringLiteral("DELETE FROM credentials")));

        // Empty first, since the rows stored for the filled pass stay until the next appearance.
        for (bool filled : {false, true}) {
            if (filled) {
                trust("10.0.0.5", 22, 'A');
                trust("10.0.0.5", 2222, 'B', "rsa-sha2-512");
                trust("bastion.example.com", 22, 'C', "ecdsa-sha2-nistp256");
                for (const auto& [id, label, kind] : {std::tuple{"c1", "web-prod", CredentialKind::password},
                                                      std::tuple{"c2", "deploy-key", CredentialKind::privateKey},
                                                      std::tuple{"c3", "api-token", CredentialKind::token}}) {
                    Credential c;
                    c.id = QString::fromLatin1(id);
                    c.name = QString::fromLatin1(label);
                    c.kind = kind;
                    c.ciphertext = await(service->encryptSecret(QStringLiteral("secret")));
                    await(credentials->upsert(c));
                }
            }
            const QString state = filled ? QStringLiteral("list") : QStringLiteral("empty");

            open();
            grab(QStringLiteral("host_keys_") + state + QLatin1Char('_') + suffix);
            if (filled) {
                askToDelete(0);
                grab(QStringLiteral("host_keys_delete_") + suffix);
                // Cancelled, so the question is gone before the page is deleted.
                click(question()->cancelButton());
                ASSERT_TRUE(waitUntil([this] { return questionGone(); }));
            }
            delete pageWidget;
            // A widget takes no second layout while it has one, so the old one goes before the
            // next page is placed.
            delete host.layout();
            page = nullptr;

            auto* credentialsPage = place(new CredentialsPage(container, &host));
            ASSERT_TRUE(waitUntil([&] { return settled(credentialsPage->list()); }));
            grab(QStringLiteral("credentials_") + state + QLatin1Char('_') + suffix);
            if (filled) {
                // Spelled out because askToDelete() works on the host-key page, which is gone by
                // now.
                click(credentialsPage->list()->rows()[0]->deleteButton());
                ASSERT_TRUE(waitUntil([this] { return question() != nullptr; }));
                grab(QStringLiteral("credentials_delete_") + suffix);
                click(question()->cancelButton());
                ASSERT_TRUE(waitUntil([this] { return questionGone(); }));
            }
            delete pageWidget;
            // Cleared so that no pointer to the deleted page is left after the last round.
            pageWidget = nullptr;
            delete host.layout();
            drainEvents();
        }
    }
}

}  // namespace
}  // namespace virel::test
