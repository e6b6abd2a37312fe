#pragma once

#include "app/application/sessions/live_session.h"
#include "app/application/sessions/session_manager.h"
#include "app/application/sessions/session_providers.h"
#include "app/application/sessions/sftp_session_handle.h"
#include "app/application/sessions/ssh_terminal_handle.h"
#include "app/core/async/promise_job.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/settings/settings_providers.h"
#include "app/data/adapters/mysql/mysql_adapter.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "app/data/adapters/redis/redis_adapter.h"
#include "app/data/database/database_provider.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/shell_screens.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/support/coro.h"
#include "tests/support/temp_app_support.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace virel::test {

// What the test screens went through, in order: "new <asset>", "gone <asset>", "active <asset> <0|1>".
struct ScreenLog {
    QStringList events;
    int count(const QString& event) const { return static_cast<int>(events.count(event)); }
};

// A session screen that records its construction, destruction and every setActive.
class RecordingScreen : public QWidget {
  public:
    RecordingScreen(std::shared_ptr<ScreenLog> log, QString name, bool active)
        : log_(std::move(log)), name_(std::move(name)), active_(active) {
        setObjectName(QStringLiteral("recordingScreen"));
        log_->events.append(QStringLiteral("new ") + name_);
    }
    ~RecordingScreen() override { log_->events.append(QStringLiteral("gone ") + name_); }

    void setActive(bool active) {
        active_ = active;
        log_->events.append(QStringLiteral("active %1 %2").arg(name_).arg(active ? 1 : 0));
    }
    bool isActiveScreen() const { return active_; }
    const QString& name() const { return name_; }

  private:
    std::shared_ptr<ScreenLog> log_;
    QString name_;
    bool active_;
};

inline SessionScreenFactory recordingFactory(std::shared_ptr<ScreenLog> log) {
    return [log](ProviderContainer&, std::shared_ptr<const LiveSession> session, bool active) {
        auto* screen = new RecordingScreen(log, session->asset.name, active);
        return SessionScreen{screen, [screen](bool a) { screen->setActive(a); }};
    };
}

// Every session kind's screen records; the pages are plain named widgets.
inline ShellScreens recordingScreens(std::shared_ptr<ScreenLog> log) {
    ShellScreens screens;
    screens.ssh = recordingFactory(log);
    screens.sftp = recordingFactory(log);
    screens.database = recordingFactory(log);
    screens.assets = [](ProviderContainer&) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("testAssetsPage"));
        return page;
    };
    screens.settings = [](ProviderContainer&) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("testSettingsPage"));
        return page;
    };
    screens.cloudSync = [](ProviderContainer&) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("testCloudSyncPage"));
        return page;
    };
    return screens;
}

inline Asset testAsset(const QString& name, AssetType type = AssetType::host) {
    Asset asset;
    asset.id = QStringLiteral("asset-") + name;
    asset.name = name;
    asset.type = type;
    asset.host = QStringLiteral("10.0.0.5");
    return asset;
}

// A handle of the session's kind that needs no server: a terminal without a shell, an SFTP handle without a
// channel, a database adapter that never connected.
inline SessionHandle offlineHandle(SessionKind kind) {
    switch (kind) {
        case SessionKind::ssh:
            return std::make_shared<SshTerminalHandle>(nullptr, QString(), QStringLiteral("10.0.0.5"), 5000, 22,
                                                       nullptr, QStringLiteral("root"));
        case SessionKind::sftp:
            return std::make_shared<SftpSessionHandle>(nullptr, nullptr);
        case SessionKind::mysql:
            return std::make_shared<MysqlAdapter>();
        case SessionKind::postgres:
            return std::make_shared<PostgresAdapter>();
        case SessionKind::redis:
            return std::make_shared<RedisAdapter>();
    }
    return {};
}

// A shell over the real providers: the settings and session manager of a container, and a vault database file
// of the test's own (its seal key in the test run's keyring under a service name of its own).
class ShellTest : public AppSupportTest {
  protected:
    void SetUp() override {
        requireKeyring();
        if (HasFatalFailure()) return;
        db = store.open();
        // The program's own open of the database never starts; the providers get the test's database.
        container.set(appBootstrapProvider, detail::failedFuture<void>(std::make_exception_ptr(
                                                StateError(QStringLiteral("the test opens the database itself")))));
        container.set(databaseProvider, detail::readyFuture(db));
        manager = container.read(sessionManagerProvider);
    }
    void TearDown() override {
        shell.reset();
        drainEvents();
        container.dispose();
        if (db) await(db->dispose());
    }

    AppShell& showShell(QSize size, ShellStartUpHooks hooks = {}) {
        shell = std::make_unique<AppShell>(container, recordingScreens(log), std::move(hooks));
        shell->resize(size);
        shell->show();
        drainEvents();
        return *shell;
    }

    void resizeShell(QSize size) {
        shell->resize(size);
        drainEvents();
    }

    // Opens a session and, unless it should stay connecting, makes it ready with an offline handle.
    std::shared_ptr<const LiveSession> openSession(const QString& name, SessionKind kind = SessionKind::ssh,
                                                   LiveSessionStatus status = LiveSessionStatus::ready,
                                                   std::optional<QString> error = std::nullopt) {
        auto session = manager->open(testAsset(name), kind);
        if (status == LiveSessionStatus::ready) {
            manager->setStatus(session->id, status, std::nullopt, offlineHandle(kind));
        } else if (status == LiveSessionStatus::error) {
            manager->setStatus(session->id, status, error);
        }
        drainEvents();
        return session;
    }

    TestVaultDatabase store{support.virelDir()};
    std::shared_ptr<VirelDatabase> db;
    ProviderContainer container;
    std::shared_ptr<SessionManager> manager;
    std::shared_ptr<ScreenLog> log = std::make_shared<ScreenLog>();
    std::unique_ptr<AppShell> shell;
};

}  // namespace virel::test
