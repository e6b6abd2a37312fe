#include "app/app.h"
#include "app/core/di/provider_container.h"
#include "app/features/vault/vault_gate_page.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/features/vault/gate_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace virel {
namespace {

using State = VaultGatePage::State;

// The program as a new user meets it: the whole root widget over the real providers (settings, the database in
// the application-support folder, its seal key in the keyring, the vault service), run twice.
class VaultGateAppTest : public test::AppSupportTest {
  protected:
    void SetUp() override { test::requireKeyring(); }

    // One run of the program: a new container and root widget, shown.
    // Torn down as the program quits: the window first, then the providers (the database's last seal).
    struct Run {
        ProviderContainer container;
        std::unique_ptr<VirelApp> app = std::make_unique<VirelApp>(container);
        Run() {
            app->resize(1280, 720);
            app->show();
        }
        ~Run() {
            app.reset();
            container.dispose();
        }
        VaultGatePage* gate() const { return qobject_cast<VaultGatePage*>(app->currentPage()); }
        QString location() const { return app->location(); }
    };

    static VaultGatePage* readyGate(Run& run) {
        VaultGatePage* gate = run.gate();
        if (!gate || !test::waitForState(*gate, State::form, 60000)) return nullptr;
        return gate;
    }
};

TEST_F(VaultGateAppTest, CreateQuitRestartAndUnlock) {
    const QString password = QStringLiteral("Master-key-2024");
    const QString dir = support.virelDir();
    {
        Run first;
        EXPECT_EQ(first.location(), QStringLiteral("/vault"));
        VaultGatePage* gate = readyGate(first);
        ASSERT_TRUE(gate) << (first.gate() ? first.gate()->errorText().toStdString() : "no gate");
        ASSERT_EQ(gate->form()->mode(), VaultGateMode::create);
        EXPECT_TRUE(QFileInfo(dir).isDir()) << "the folder virel is made under the application-support folder";
        test::grabToPng(first.app.get(), QStringLiteral("vault_app_first_start"));

        test::clearAndType(gate->form()->passwordField(), password);
        test::clearAndType(gate->form()->confirmationField(), password);
        test::pressEnter(gate->form()->confirmationField());
        ASSERT_TRUE(test::waitUntil([&] { return first.location() == QStringLiteral("/app"); }, 60000))
            << gate->form()->error().toStdString();
    }
    // Quitting sealed the vault: only the sealed file is left.
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/virel.db.sealed")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/virel.db")));

    Run second;
    ASSERT_EQ(second.location(), QStringLiteral("/vault"));
    VaultGatePage* gate = readyGate(second);
    ASSERT_TRUE(gate) << (second.gate() ? second.gate()->errorText().toStdString() : "no gate");
    ASSERT_EQ(gate->form()->mode(), VaultGateMode::unlock);
    test::grabToPng(second.app.get(), QStringLiteral("vault_app_second_start"));

    test::clearAndType(gate->form()->passwordField(), QStringLiteral("Master-key-2025"));
    test::pressEnter(gate->form()->passwordField());
    ASSERT_TRUE(test::waitIdle(*gate));
    EXPECT_EQ(gate->form()->error(), QStringLiteral("VirelException(auth_failed): 主密码错误或保险库损坏"));
    EXPECT_EQ(second.location(), QStringLiteral("/vault"));

    test::clearAndType(gate->form()->passwordField(), password);
    test::pressEnter(gate->form()->passwordField());
    ASSERT_TRUE(test::waitUntil([&] { return second.location() == QStringLiteral("/app"); }, 60000))
        << gate->form()->error().toStdString();
}

}  // namespace
}  // namespace virel
