// The trusted host-key page over the keys that real connections stored: the test script's sshd and one of the
// test's own on another port, connected through the program's SSH adapter.

#include "app/core/errors/host_key_changed_exception.h"
#include "app/data/adapters/ssh/ssh_adapter_provider.h"
#include "app/features/settings/host_keys_page.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/features/settings/credential_pages_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace virel::test {
namespace {

class HostKeysSshdTest : public CredentialPagesTest {
  protected:
    void SetUp() override {
        CredentialPagesTest::SetUp();
        if (HasFatalFailure()) return;
        env = SshServerEnv::load();
        adapter = await(container.read(sshAdapterProvider));
    }
    void TearDown() override {
        adapter.reset();
        CredentialPagesTest::TearDown();
        EXPECT_TRUE(SshClient::waitUntilAllClosed(std::chrono::seconds(15)));
    }

    // A key-user login, closed again at once: the connection stored the server's key if it was new.
    void connect(int port) {
        SshConnectionResult result =
            await(adapter->connect(env.host, port, false, keySecret(env.keyFile), env.keyUser));
        result.client->close();
    }
    void refresh() {
        click(page->refreshButton());
        ASSERT_TRUE(waitUntil([this] { return settled(page->list()); }));
    }
    QString subtitle(int row) const { return page->list()->rows()[row]->subtitleLabel()->text(); }

    SshServerEnv env;
    std::shared_ptr<SshSftpAdapter> adapter;
    HostKeysPage* page = nullptr;
};

TEST_F(HostKeysSshdTest, KeysOfRealConnectionsAreListedForgottenAndStoredAgainWithoutAQuestion) {
    PrivateSshd second(env);
    const QString secondKey = second.startWithNewKey();
    const QString scriptKey = keygenFingerprint(env.hostKeyPub);
    connect(env.port);

    page = place(new HostKeysPage(container, &host));
    ASSERT_TRUE(waitUntil([this] { return settled(page->list()); }));
    const QString scriptRow = env.host + QLatin1Char(':') + QString::number(env.port);
    const QString secondRow = env.host + QLatin1Char(':') + QString::number(second.port());
    EXPECT_EQ(titles(page->list()), QStringList({scriptRow}));

    // A connection made elsewhere while the page is open shows after a refresh.
    connect(second.port());
    refresh();
    QStringList byPort{scriptRow, secondRow};
    QStringList fingerprints{scriptKey, secondKey};
    if (second.port() < env.port) {
        byPort.swapItemsAt(0, 1);
        fingerprints.swapItemsAt(0, 1);
    }
    ASSERT_EQ(titles(page->list()), byPort);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(subtitle(i).endsWith(QStringLiteral(" · ") + fingerprints[i])) << subtitle(i).toStdString();
        EXPECT_TRUE(subtitle(i).startsWith(QStringLiteral("ssh-ed25519 · "))) << subtitle(i).toStdString();
    }

    // The second server's key changes: its connections are refused until the key is forgotten.
    const QString changedKey = second.startWithNewKey();
    ASSERT_NE(changedKey, secondKey);
    EXPECT_THROW(connect(second.port()), HostKeyChangedException);

    const int secondIndex = byPort.indexOf(secondRow);
    click(page->list()->rows()[secondIndex]->deleteButton());
    ASSERT_TRUE(waitUntil([this] { return question() != nullptr; }));
    EXPECT_EQ(question()->text(),
              QStringLiteral("下次连接 ") + secondRow +
                  QStringLiteral(" 将自动信任届时遇到的主机密钥。若当前网络不可信，请勿随意删除后重连。"));
    click(question()->confirmButton());
    ASSERT_TRUE(waitUntil([this] { return questionGone() && settled(page->list()) && page->reloadCount() == 2; }));
    EXPECT_EQ(titles(page->list()), QStringList({scriptRow})) << "the other server stays trusted";

    // As the question says: the next connection trusts the key it meets, without asking.
    connect(second.port());
    refresh();
    ASSERT_EQ(titles(page->list()), byPort);
    EXPECT_TRUE(subtitle(secondIndex).endsWith(changedKey));
    EXPECT_TRUE(subtitle(1 - secondIndex).endsWith(scriptKey));
}

}  // namespace
}  // namespace virel::test
