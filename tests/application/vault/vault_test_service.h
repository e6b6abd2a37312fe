#pragma once

#include "app/application/vault/vault_service.h"
#include "app/data/database/virel_database.h"
#include "app/data/repositories/sqlite_vault_repository.h"

#include <QString>

#include <chrono>
#include <memory>

namespace virel::test {

// The master password the tests make their vaults with, and one that does not open them.
inline const QString kRight = QStringLiteral("Correct-horse-42");
inline const QString kWrong = QStringLiteral("Wrong-horse-42");

// Where the tests' throttle clock starts. It stands still unless a test moves it, so the lock-out seconds are
// exact.
inline const VaultService::Clock::time_point kClockStart = VaultService::Clock::time_point{} + std::chrono::hours(1000);

// A service over the database whose throttle reads the time from now, which must outlive it.
inline std::shared_ptr<VaultService> makeVaultService(const std::shared_ptr<VirelDatabase>& db,
                                                      const VaultService::Clock::time_point& now) {
    return std::make_shared<VaultService>(db, std::make_shared<SqliteVaultRepository>(db), [&now] { return now; });
}

}  // namespace virel::test
