#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(VirelException, TextFormWithAndWithoutCode) {
    EXPECT_EQ(VirelException("保险库不存在", "no_vault").text(), "VirelException(no_vault): 保险库不存在");
    EXPECT_EQ(VirelException("x").text(), "VirelException(null): x");
    EXPECT_EQ(AuthFailedException().text(), "VirelException(auth_failed): 主密码错误或保险库损坏");
    EXPECT_EQ(VaultLockedException().text(), "VirelException(vault_locked): Vault is locked");
    EXPECT_EQ(StateError("closed").text(), "Bad state: closed");
    EXPECT_EQ(ArgumentError("bad").text(), "Invalid argument(s): bad");
    EXPECT_EQ(errorText(std::runtime_error("plain")), "plain");
}

TEST(Logger, RedactsMessageAndErrorTextButNotTheStack) {
    clearLogHistory();
    logInfo("login password=abc");
    logWarn("token: t1 next");
    logError("connect failed secret=s", VirelException("mysql://u:p@h failed", "x"), "frame password=kept");
    const auto h = logHistory();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0].message, "login password:***");
    EXPECT_EQ(h[0].level, LogLevel::info);
    EXPECT_EQ(h[1].message, "token:*** next");
    EXPECT_EQ(h[1].level, LogLevel::warning);
    EXPECT_EQ(h[2].message, "connect failed secret:***");
    EXPECT_EQ(h[2].error, "VirelException(x): mysql:***h failed");
    EXPECT_EQ(h[2].stack, "frame password=kept");
}

TEST(Logger, BracesInAMessageAreText) {
    clearLogHistory();
    EXPECT_NO_THROW(logInfo("{} {0} {:x} {"));
    EXPECT_EQ(logHistory().back().message, "{} {0} {:x} {");
}

}  // namespace
}  // namespace virel
