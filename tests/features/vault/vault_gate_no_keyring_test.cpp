#include "app/app.h"
#include "app/core/di/provider_container.h"
#include "app/features/vault/vault_gate_page.h"
#include "tests/features/vault/gate_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/controls/hud_panel.h"

#include <QDir>

#include <gtest/gtest.h>

namespace virel {
namespace {

// Without a keyring the database cannot be unsealed or given a key: the gate says so and offers nothing.
// Its own executable, because the session bus is chosen once per process, at the first connection.
class VaultGateNoKeyringTest : public test::AppSupportTest {
  protected:
    void SetUp() override {
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + support.root().toUtf8() + "/no-bus");
    }
};

TEST_F(VaultGateNoKeyringTest, TheGateShowsWhyTheDatabaseDidNotOpen) {
    ProviderContainer container;
    {
        VirelApp app(container);
        app.resize(1280, 720);
        app.show();
        auto* gate = qobject_cast<VaultGatePage*>(app.currentPage());
        ASSERT_TRUE(gate);
        ASSERT_TRUE(test::waitForState(*gate, VaultGatePage::State::error, 90000));
        const QString text = gate->errorText();
        EXPECT_TRUE(text.startsWith(
            QStringLiteral("Bad state: 本地库无法解封（设备密钥丢失或密封文件损坏）。请从备份恢复。详情: ")))
            << text.toStdString();
        EXPECT_GT(text.size(), 45) << "the reason follows";
        EXPECT_FALSE(gate->panel()->isVisible());
        test::grabToPng(&app, QStringLiteral("vault_gate_no_keyring"));
    }
    container.dispose();
    // Nothing was written without a key to seal it.
    EXPECT_TRUE(
        QDir(support.virelDir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("virel.db")).isEmpty());
}

}  // namespace
}  // namespace virel
