#include "app/features/assets/asset_quick_actions.h"

#include "app/application/connect/connect_providers.h"
#include "app/application/connect/connection_orchestrator.h"
#include "app/core/errors/virel_exception.h"
#include "app/features/assets/asset_type_ui.h"

namespace virel {

QList<QuickActionSpec> quickActionsFor(const Asset& asset, bool hasLinkedPanels) {
    QList<QuickActionSpec> actions;
    switch (asset.type) {
        case AssetType::host:
            actions.append(
                {AssetCardCommand::ssh, QStringLiteral("SSH"), assetScreenIcon(QStringLiteral("terminal")), true});
            actions.append({AssetCardCommand::sftp, QStringLiteral("SFTP"),
                            assetScreenIcon(QStringLiteral("folder_open")), false});
            if (hasLinkedPanels) {
                actions.append({AssetCardCommand::linkedPanel, QStringLiteral("宝塔"),
                                design::VirelIcon::material(QStringLiteral("dashboard_customize")), false});
            }
            break;
        case AssetType::baota:
            actions.append({AssetCardCommand::panel, QStringLiteral("访问宝塔"),
                            assetScreenIcon(QStringLiteral("open_in_browser")), true});
            break;
        case AssetType::mysql:
        case AssetType::postgres:
        case AssetType::redis:
            actions.append({AssetCardCommand::query, QStringLiteral("打开查询"),
                            assetScreenIcon(QStringLiteral("play_arrow")), true});
            break;
        case AssetType::note:
            break;
    }
    return actions;
}

namespace {

// Until the server-panel dialog and the editor are wired in, each open says so instead of pretending to have
// done something.
QCoro::Task<void> notWired(QString what) {
    throw StateError(what + QStringLiteral(" is not available in this build"));
    co_return;
}

enum class OpenKind { ssh, sftp, database };

// Free coroutines with their arguments by value: the openers' lambdas may be copied or gone while one waits.
QCoro::Task<void> openThroughOrchestrator(ProviderContainer* container, OpenKind kind, Asset asset, bool replace,
                                          QString approvedFingerprint) {
    QFuture<std::shared_ptr<ConnectionOrchestrator>> pending = container->read(orchestratorProvider);
    const std::shared_ptr<ConnectionOrchestrator> orchestrator = co_await pending;
    switch (kind) {
        case OpenKind::ssh: {
            QCoro::Task<ConnectionOrchestrator::SessionRef> opening =
                orchestrator->openSsh(std::move(asset), replace, std::move(approvedFingerprint));
            co_await std::move(opening);
            break;
        }
        case OpenKind::sftp: {
            QCoro::Task<ConnectionOrchestrator::SessionRef> opening =
                orchestrator->openSftp(std::move(asset), replace, std::move(approvedFingerprint));
            co_await std::move(opening);
            break;
        }
        case OpenKind::database: {
            QCoro::Task<ConnectionOrchestrator::SessionRef> opening = orchestrator->openDatabase(std::move(asset));
            co_await std::move(opening);
            break;
        }
    }
}

}  // namespace

Provider<AssetOpeners> assetOpenersProvider{
    "assetOpenersProvider", [](ProviderRef& ref) {
        ProviderContainer* container = &ref.container();
        AssetOpeners openers;
        openers.openSsh = [container](Asset asset, bool replace, QString approvedFingerprint) {
            return openThroughOrchestrator(container, OpenKind::ssh, std::move(asset), replace,
                                           std::move(approvedFingerprint));
        };
        openers.openSftp = [container](Asset asset, bool replace, QString approvedFingerprint) {
            return openThroughOrchestrator(container, OpenKind::sftp, std::move(asset), replace,
                                           std::move(approvedFingerprint));
        };
        openers.openDatabase = [container](Asset asset) {
            return openThroughOrchestrator(container, OpenKind::database, std::move(asset), false, QString());
        };
        openers.openBaotaAccess = [](QWidget*, Asset) { return notWired(QStringLiteral("server-panel access")); };
        openers.editAsset = [](QWidget*, std::optional<Asset>) -> QCoro::Task<std::optional<std::optional<Asset>>> {
            co_await notWired(QStringLiteral("the asset editor"));
            co_return std::nullopt;
        };
        return openers;
    }};

}  // namespace virel
