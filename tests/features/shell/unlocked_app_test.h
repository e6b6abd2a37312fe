#pragma once

#include "app/app.h"
#include "app/application/vault/vault_providers.h"
#include "app/application/vault/vault_service.h"
#include "app/features/shell/app_shell.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/features/shell/shell_test_support.h"

#include <memory>

namespace virel::test {

// The program's root widget over the real providers, with a vault created and unlocked in the test's own
// database: the router shows the shell.
class UnlockedAppTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (HasFatalFailure()) return;
        vault = await(container.read(vaultServiceProvider));
        await(vault->create(kRight));
        container.set(vaultUnlockedProvider, true);
        app = std::make_unique<VirelApp>(container);
    }
    void TearDown() override {
        app.reset();
        ShellTest::TearDown();
    }

    AppShell* currentShell() const { return qobject_cast<AppShell*>(app->currentPage()); }

    std::shared_ptr<VaultService> vault;
    std::unique_ptr<VirelApp> app;
};

}  // namespace virel::test
