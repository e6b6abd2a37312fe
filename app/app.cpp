#include "app/app.h"

#include "app/application/sync/sync_providers.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/assets/assets_page.h"
#include "app/features/database/database_session_view.h"
#include "app/features/settings/backup_page.h"
#include "app/features/settings/cloud_sync_page.h"
#include "app/features/settings/credentials_page.h"
#include "app/features/settings/host_keys_page.h"
#include "app/features/settings/settings_page.h"
#include "app/features/sftp/sftp_session_view.h"
#include "app/features/shell/app_shell.h"
#include "app/features/ssh/ssh_session_view.h"
#include "app/features/update/update_dialog.h"
#include "app/features/vault/vault_gate_page.h"
#include "virel_design/src/theme_controller.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QStackedLayout>

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

// Tells the router to re-evaluate its redirect whenever the unlocked flag changes.
class GateListenable : public QObject {
  public:
    GateListenable(ProviderContainer& container, Router* router) : QObject(router) {
        container.listen(vaultUnlockedProvider, this, [router] { router->refresh(); });
    }
};

Provider<std::shared_ptr<Router>> _routerProvider{
    "_routerProvider", [](ProviderRef& ref) {
        ref.watch(vaultUnlockedProvider);
        ProviderContainer* container = &ref.container();
        auto router = std::make_shared<Router>([container] { return container->read(vaultUnlockedProvider); });
        new GateListenable(*container, router.get());
        return router;
    }};

// The screens the settings page opens; an entry left empty opens nothing.
SettingsPages settingsPages() {
    SettingsPages pages;
    pages.backup = [](ProviderContainer& container) -> QWidget* { return new BackupPage(container); };
    pages.credentials = [](ProviderContainer& container) -> QWidget* { return new CredentialsPage(container); };
    pages.hostKeys = [](ProviderContainer& container) -> QWidget* { return new HostKeysPage(container); };
    pages.cloudSync = [](ProviderContainer& container) -> QWidget* { return new CloudSyncPage(container); };
    // Asked for by the user: "no update" and a failed check are told too.
    pages.checkForUpdate = [](ProviderContainer& container, QWidget* context) {
        return showUpdateDialog(context, container, false);
    };
    return pages;
}

// The screens the shell shows from other parts of the program; an entry left empty is an empty surface.
ShellScreens shellScreens() {
    ShellScreens screens;
    screens.ssh = [](ProviderContainer& container, std::shared_ptr<const LiveSession> session, bool active) {
        auto* view = new SshSessionView(container, std::move(session), active);
        return SessionScreen{view, [view](bool isActive) { view->setActive(isActive); }};
    };
    screens.database = [](ProviderContainer& container, std::shared_ptr<const LiveSession> session, bool active) {
        auto* view = new DatabaseSessionView(container, std::move(session), active);
        return SessionScreen{view, [view](bool isActive) { view->setActive(isActive); }};
    };
    screens.sftp = [](ProviderContainer& container, std::shared_ptr<const LiveSession> session, bool) {
        return SessionScreen{new SftpSessionView(container, std::move(session)), {}};
    };
    screens.assets = [](ProviderContainer& container) -> QWidget* { return new AssetsPage(container); };
    screens.settings = [](ProviderContainer& container) -> QWidget* {
        return new SettingsPage(container, settingsPages());
    };
    screens.cloudSync = [](ProviderContainer& container) -> QWidget* { return new CloudSyncPage(container); };
    screens.createAsset = [](ProviderContainer& container, QWidget* context) {
        return createAsset(QPointer<QWidget>(context), container);
    };
    return screens;
}

// Whether the cloud holds a vault for the signed-in account (none signed in: no request, no data).
QCoro::Task<bool> cloudHasRemoteData(ProviderContainer* container) {
    // Both reads of the container start before the first wait: the container may be gone when either answers.
    QFuture<std::shared_ptr<CloudSyncService>> ready = container->read(cloudSyncServiceProvider);
    QCoro::Task<CloudAccount> accounting = currentCloudAccount(*container);
    const std::shared_ptr<CloudSyncService> sync = co_await ready;
    CloudAccount account = co_await std::move(accounting);
    QCoro::Task<bool> asking = sync->hasRemoteData(std::move(account));
    const bool has = co_await std::move(asking);
    co_return has;
}

// The silent update check and the cloud's answer of the first-run offer.
ShellStartUpHooks shellStartUpHooks(ProviderContainer& container) {
    ShellStartUpHooks hooks;
    hooks.checkForUpdate = [container = &container](QWidget* shell) {
        return showUpdateDialog(shell, *container, true);
    };
    hooks.hasRemoteData = [container = &container] { return cloudHasRemoteData(container); };
    return hooks;
}

QWidget* buildPage(ProviderContainer& container, const QString& location) {
    if (location == kVaultLocation) return new VaultGatePage(container);
    if (location == kAppLocation) return new AppShell(container, shellScreens(), shellStartUpHooks(container));
    return new QWidget;
}

}  // namespace

VirelApp::VirelApp(ProviderContainer& container, QWidget* parent, IdleAutoLockOptions idleLock)
    : QWidget(parent), container_(container) {
    setWindowTitle(QStringLiteral("Velmora"));
    idleLock_ = new IdleAutoLock(container_, this, std::move(idleLock));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    followAppearance();
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    container_.listen(_routerProvider, this, [this] { followRouter(); });
    followRouter();
}

VirelApp::~VirelApp() = default;

design::VirelAppearance designAppearance(Appearance appearance) {
    switch (appearance) {
        case Appearance::dark:
            return design::VirelAppearance::dark;
        case Appearance::soft:
            return design::VirelAppearance::soft;
        case Appearance::light:
            return design::VirelAppearance::light;
    }
    return design::VirelAppearance::dark;
}

void VirelApp::followAppearance() {
    auto settings = container_.read(settingsProvider);
    theme_ = new design::ThemeController(designAppearance(settings->state().appearance), this);
    theme_->attach(this);
    // A change the user makes fades in. The appearance read from the settings file at start is put in place at once:
    // a fade from the defaults at every start showed the gate dark first, and on an X server without a compositor
    // the fade, running while the window was first shown, left parts of the gate painted in its early colours.
    connect(settings.get(), &AppSettingsNotifier::appearanceChanged, this, [this](Appearance appearance, bool loaded) {
        theme_->setAppearance(designAppearance(appearance), !loaded);
    });
}

void VirelApp::followRouter() {
    if (router_) disconnect(router_.get(), nullptr, this, nullptr);
    router_ = container_.read(_routerProvider);
    connect(router_.get(), &Router::locationChanged, this, &VirelApp::showLocation);
    showLocation(router_->location());
}

void VirelApp::showLocation(const QString& location) {
    if (page_ && pageLocation_ == location) return;
    QWidget* next = buildPage(container_, location);
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    if (page_) {
        // The old page may hold the window that had the keyboard (a dialog over the shell). Once it is gone and
        // no window of the program has the keyboard, this one takes it, so that the new page's field (the gate's
        // password) can be typed into: a plain X server gives the keyboard back to nobody.
        connect(page_, &QObject::destroyed, this, [this] {
            // Looked at once the windows that went with the page are gone.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (isVisible() && !QApplication::activeWindow()) activateWindow();
                },
                Qt::QueuedConnection);
        });
        page_->deleteLater();  // the old page and all its screens are taken down
    }
    page_ = next;
    pageLocation_ = location;
}

}  // namespace virel
