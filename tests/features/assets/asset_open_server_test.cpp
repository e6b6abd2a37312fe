#include "app/data/adapters/ssh/ssh_adapter_provider.h"
#include "app/features/assets/open_safe.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/features/assets/assets_screen_support.h"

#include <QAbstractButton>

namespace virel::test {
namespace {

// Stands in for the connection orchestrator: the program's SSH adapter (the vault's trusted keys) connects the
// key account to the asset's address; a replace names the approved key.
struct SshOpeners {
    ProviderContainer* container;
    SshServerEnv env;
    int opened = 0;

    static QCoro::Task<void> connect(SshOpeners* self, Asset asset, bool replace, QString approved) {
        QFuture<std::shared_ptr<SshSftpAdapter>> adapterFuture = self->container->read(sshAdapterProvider);
        std::shared_ptr<SshSftpAdapter> adapter = co_await adapterFuture;
        QCoro::Task<SshConnectionResult> connecting =
            adapter->connect(asset.host.value_or(QString()), asset.port.value_or(22), replace,
                             keySecret(self->env.keyFile), self->env.keyUser, approved);
        SshConnectionResult result = co_await std::move(connecting);
        result.client->close();
        ++self->opened;
    }

    AssetOpeners openers() {
        AssetOpeners o;
        o.openSsh = [this](Asset a, bool replace, QString fp) { return connect(this, a, replace, fp); };
        o.openSftp = o.openSsh;
        return o;
    }
};

class AssetOpenServerTest : public AssetsScreenTest {
  protected:
    void SetUp() override {
        AssetsScreenTest::SetUp();
        ssh.container = container.get();
        ssh.env = SshServerEnv::load();
        sshd = std::make_unique<PrivateSshd>(ssh.env);
        container->set(assetOpenersProvider, ssh.openers());
    }
    void TearDown() override {
        sshd.reset();
        AssetsScreenTest::TearDown();
    }

    Asset hostAsset() const {
        return fixtureAsset("web", "web", AssetType::host, QStringLiteral("127.0.0.1"), sshd->port(), ssh.env.keyUser);
    }
    QString storedFingerprint() {
        auto credentials = await(container->read(credentialRepositoryProvider));
        const std::optional<SshHostKey> key =
            await(credentials->findHostKey(QStringLiteral("127.0.0.1"), sshd->port()));
        return key ? key->fingerprint : QString();
    }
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
    bool noTrustDialog() {
        return waitUntil([&] {
            for (HostKeyTrustDialog* d : window->findChildren<HostKeyTrustDialog*>()) {
                if (d->isVisible()) return false;
            }
            return true;
        });
    }

    SshOpeners ssh{};
    std::unique_ptr<PrivateSshd> sshd;
};

TEST_F(AssetOpenServerTest, CompleteAssetEditorReportsAChangedKeyInItsNotice) {
    sshd->startWithNewKey();
    await(SshOpeners::connect(&ssh, hostAsset(), false, {}));
    const QString trusted = storedFingerprint();
    sshd->startWithNewKey();
    store(hostAsset());
    openPage();
    ASSERT_TRUE(loaded());
    await(completeAssetEditor(page.data(), *container, hostAsset()));
    EXPECT_TRUE(noticeText().startsWith(
        QStringLiteral("已保存，连接失败：VirelException(host_key_changed): SSH 主机指纹已变更: SHA256:")))
        << noticeText().toStdString();
    NoticeArea* area = window->findChild<NoticeArea*>();
    EXPECT_EQ(area->fillColor(), design::VirelPalette::of(page).danger());
    EXPECT_TRUE(waitUntil([&] { return page->listView()->cardFor("web") != nullptr; }));
    EXPECT_EQ(storedFingerprint(), trusted) << "no trust dialog, nothing replaced";
}

class TrustDialogTest : public AssetOpenServerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrustDialogTest, EachConsentTrustsTheKeyItShowed) {
    const QString label = QString::fromLatin1(GetParam());
    const QString first = sshd->startWithNewKey();
    store(hostAsset());
    openPage(420, 760);
    ASSERT_TRUE(loaded());
    auto button = [&] {
        AssetCard* card = page->listView()->cardFor("web");
        for (design::VirelButton* b : card ? card->actionButtons() : QList<design::VirelButton*>()) {
            if (b->label() == label) return b;
        }
        return static_cast<design::VirelButton*>(nullptr);
    };

    // First contact: the key is stored as ssh-keygen prints it.
    click(button());
    ASSERT_TRUE(waitUntil([&] { return ssh.opened == 1; }, 30000));
    EXPECT_EQ(storedFingerprint(), first);

    const QString second = sshd->startWithNewKey();
    click(button());
    HostKeyTrustDialog* dialog = trustDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->contentText(),
              QStringLiteral("远程主机指纹与本地记录不一致，可能是重装系统，也可能是中间人攻击。\n\n新指纹：\n") +
                  second + QStringLiteral("\n\n仅在确认主机可信后继续。"));
    if (label == QLatin1String("SSH")) {
        for (auto [appearance, name] :
             {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
              std::pair{design::VirelAppearance::light, "light"}}) {
            theme->setAppearance(appearance, false);
            grab(QStringLiteral("assets_trust_dialog_%1").arg(name), dialog);
        }
        theme->setAppearance(design::VirelAppearance::dark, false);
    }
    click(dialog->cancelButton());
    ASSERT_TRUE(noTrustDialog());
    EXPECT_EQ(ssh.opened, 1);
    EXPECT_EQ(storedFingerprint(), first);

    // A tap beside the card answers nothing.
    click(button());
    dialog = trustDialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(noTrustDialog());
    EXPECT_EQ(ssh.opened, 1);
    EXPECT_EQ(storedFingerprint(), first);

    // The key changes again while the user reads the dialog: the consent names the key shown, which the
    // server no longer has, so the reconnect is refused and the newer key is asked about.
    click(button());
    dialog = trustDialog();
    ASSERT_TRUE(dialog);
    const QString third = sshd->startWithNewKey();
    QPointer<HostKeyTrustDialog> firstAsked(dialog);
    click(dialog->trustButton());
    ASSERT_TRUE(waitUntil([&] {
        HostKeyTrustDialog* next = trustDialog(100);
        return next && next != firstAsked && next->contentText().contains(third);
    }));
    EXPECT_EQ(ssh.opened, 1);
    EXPECT_EQ(storedFingerprint(), first);

    click(trustDialog()->trustButton());
    ASSERT_TRUE(waitUntil([&] { return ssh.opened == 2; }, 30000));
    EXPECT_EQ(storedFingerprint(), third);
    EXPECT_TRUE(noTrustDialog());
    EXPECT_NE(second, third);
}

INSTANTIATE_TEST_SUITE_P(SshAndSftp, TrustDialogTest, ::testing::Values("SSH", "SFTP"));

}  // namespace
}  // namespace virel::test
