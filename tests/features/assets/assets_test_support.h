/*
 * Gives asset screen tests a real vault over a database file, while addresses to open are only
 * recorded and clipboard expiries wait for the test. The fixture creates the vault first, then
 * puts database, service and opener into the container, so a screen given that container works on
 * the same objects the test inspects. Teardown starts with the pending clipboard and ends with the
 * database.
 */
#pragma once

#include "app/application/vault/vault_providers.h"
#include "app/application/vault/vault_service.h"
#include "app/core/async/promise_job.h"
#include "app/core/clipboard/secure_clipboard.h"
#include "app/core/di/provider_container.h"
#include "app/data/database/database_provider.h"
#include "app/data/repositories/sqlite_asset_repository.h"
#include "app/data/repositories/sqlite_credential_repository.h"
#include "app/features/assets/url_opener.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/support/coro.h"
#include "tests/support/screen/host_window.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/virel_palette.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace virel::test {

// Records every address it is handed and answers as told.
class FakeUrlOpener : public UrlOpener {
  public:
    // The address is recorded whatever the answer, so an opening that reports failure still shows
    // up in opened.
    bool open(const QUrl& url) override {
        opened.append(url);
        return answer;
    }
    QList<QUrl> opened;
    bool answer = true;
};

// The clipboard's expiry, run when the test says so.
class ClipboardClock {
  public:
    // The scheduler is set by a static call and holds this, so the object must not be moved or
    // copied. The requested delay is dropped: a callback runs only from expire().
    ClipboardClock() {
        SecureClipboard::setScheduler([this](std::chrono::milliseconds, std::function<void()> callback) {
            pending_.push_back(std::move(callback));
        });
    }
    // Replaces the scheduler that holds this, which would otherwise point at a destroyed object.
    ~ClipboardClock() { SecureClipboard::setScheduler({}); }
    // Every expiry scheduled so far comes due.
    void expire() {
        std::vector<std::function<void()>> due;
        // Swapping first leaves pending_ free for a callback that schedules again; the new expiry
        // waits for the next expire() and cannot upset the loop.
        due.swap(pending_);
        for (auto& callback : due) callback();
    }

  private:
    std::vector<std::function<void()>> pending_;
};

// A real vault database file with an unlocked vault over it, reached by the screens through the providers as in
// the program. The seal key lives in the test run's keyring.
class VaultScreenTest : public AppSupportTest {
  protected:
    void SetUp() override {
        requireKeyring();
        // A fatal failure in requireKeyring() ends only that helper, so it is checked here.
        // TearDown() still runs afterwards, with db null.
        if (HasFatalFailure()) return;
        db = store.open();
        service = makeVaultService(db, now);
        await(service->create(kRight));
        container.set(databaseProvider, detail::readyFuture(db));
        container.set(vaultServiceProvider, detail::readyFuture(service));
        container.set(urlOpenerProvider, std::static_pointer_cast<UrlOpener>(opener));
        assets = std::make_unique<SqliteAssetRepository>(db);
        credentials = std::make_unique<SqliteCredentialRepository>(db);
        host.show();
    }
    void TearDown() override {
        SecureClipboard::clearPendingNow();
        host.hide();
        drainEvents();
        // The repositories and the service were built over db, so they are let go before it is
        // disposed.
        assets.reset();
        credentials.reset();
        container.dispose();
        service.reset();
        if (db) await(db->dispose());
    }

    // The name goes into the SQL as it is, so pass a bare table name. COUNT(*) yields a row even
    // for an empty table, so first() has one to take.
    qint64 count(const QString& table) {
        const QList<DbRow> rows = await(db->select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table));
        return rows.first().value(QStringLiteral("n")).toLongLong();
    }
    // Returns the asset as the repository lists it, not the local object; first() relies on that
    // listing finding it.
    Asset storeAsset(const QString& id, AssetType type, std::optional<QString> credentialId = std::nullopt) {
        Asset a;
        a.id = id;
        a.name = id;
        a.type = type;
        a.host = QStringLiteral("10.0.0.9");
        a.port = 22;
        a.credentialId = credentialId;
        await(assets->upsertAsset(a));
        return await(assets->listAssets(id)).first();
    }

    TestVaultDatabase store{support.virelDir()};
    std::shared_ptr<VirelDatabase> db;
    std::shared_ptr<VaultService> service;
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    ProviderContainer container;
    std::unique_ptr<SqliteAssetRepository> assets;
    std::unique_ptr<SqliteCredentialRepository> credentials;
    HostWindow host;
    VaultService::Clock::time_point now = kClockStart;
};

}  // namespace virel::test
