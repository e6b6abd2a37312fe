#pragma once

#include "app/data/database/qt_keychain_store.h"
#include "app/data/database/virel_database.h"
#include "tests/support/coro.h"

#include <QCoreApplication>
#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace virel::test {

// A real vault database file in a folder of the test, whose seal key lives in the real keyring of the test
// run. Each instance files its key under a service name of its own: tests run in parallel processes, and two
// of them creating the same keyring entry at once would leave one with a key that no longer matches its
// sealed file.
class TestVaultDatabase {
  public:
    explicit TestVaultDatabase(QString directory)
        : directory_(std::move(directory)),
          service_(QStringLiteral("velmora-test-") + QString::number(QCoreApplication::applicationPid()) +
                   QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

    const QString& directory() const { return directory_; }

    // sealDelay: how soon a commit is sealed on its own (long, to see what lock seals).
    VirelDatabase::Options options(std::chrono::milliseconds sealDelay = std::chrono::milliseconds(250)) const {
        VirelDatabase::Options o;
        o.keyStore = std::make_shared<QtKeychainStore>(service_);
        o.keyTimeout = std::chrono::milliseconds(20000);
        o.sealDelay = sealDelay;
        return o;
    }

    QCoro::Task<std::shared_ptr<VirelDatabase>> openTask(
        std::chrono::milliseconds sealDelay = std::chrono::milliseconds(250)) const {
        return VirelDatabase::open(directory_, options(sealDelay));
    }

    std::shared_ptr<VirelDatabase> open(std::chrono::milliseconds sealDelay = std::chrono::milliseconds(250)) const {
        return await(openTask(sealDelay));
    }

  private:
    QString directory_;
    QString service_;
};

// The real keyring is what these tests run against; without it they fail rather than pass on something else.
inline void requireKeyring() {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VIREL_TEST_KEYRING"))
        << "needs the Secret Service keyring that scripts/test starts (scripts/lib/with-keyring)";
}

}  // namespace virel::test
