/*
 * Decides which buttons an asset's card offers and supplies the functions that open sessions and
 * dialogs. The openers built by assetOpenersProvider take their asset by value and start a
 * coroutine: the three session kinds share openThroughOrchestrator, which waits for the
 * orchestrator and then for the connection, while editing goes through editInEditor and the panel
 * dialog through openBaotaAccess. The openers keep a plain pointer to the container, so it must be
 * alive whenever one is called.
 */
#include "app/features/assets/asset_quick_actions.h"

#include "app/application/connect/connect_providers.h"
#include "app/application/connect/connection_orchestrator.h"
#include "app/features/assets/asset_editor_dialog.h"
#include "app/features/assets/asset_type_ui.h"
#include "app/features/assets/baota_access_dialog.h"

namespace virel {

// Every non-empty list starts with its one primary action. The switch has no default, so a type
// without a case here would give an empty list, the same as a note.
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

// Picks the orchestrator call in openThroughOrchestrator, so that the wait for the orchestrator is
// written once.
enum class OpenKind { ssh, sftp, database };

// Free coroutines with their arguments by value: the openers' lambdas may be copied or gone while one waits.
QCoro::Task<void> openThroughOrchestrator(ProviderContainer* container, OpenKind kind, Asset asset, bool replace,
                                          QString approvedFingerprint) {
    QFuture<std::shared_ptr<ConnectionOrchestrator>> pending = container->read(orchestratorProvider);
    // The shared_ptr lives in the coroutine's frame and keeps the orchestrator alive until the
    // connection attempt ends.
    const std::shared_ptr<ConnectionOrchestrator> orchestrator = co_await pending;
    switch (kind) {
        case OpenKind::ssh: {
            QCoro::Task<ConnectionOrchestrator::SessionRef> opening =
                orchestrator->openSsh(std::move(asset), replace, std::move(approvedFingerprint));
            // The session reference is dropped: the caller learns only that the open finished, or
            // gets the exception that co_await rethrows.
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
            // replace and approvedFingerprint are not read for this kind; the database opener
            // passes false and an empty string only to fill the parameters.
            QCoro::Task<ConnectionOrchestrator::SessionRef> opening = orchestrator->openDatabase(std::move(asset));
            co_await std::move(opening);
            break;
        }
    }
}

QCoro::Task<std::optional<std::optional<Asset>>> editInEditor(ProviderContainer* container, QWidget* context,
                                                              std::optional<Asset> asset) {
    QCoro::Task<std::optional<AssetEditorOutcome>> showing = showAssetEditor(context, *container, std::move(asset));
    const std::optional<AssetEditorOutcome> outcome = co_await std::move(showing);
    if (!outcome) co_return std::nullopt;
    // Three outcomes stay apart: nullopt above for closed without saving, an outer value holding
    // an empty inner one for saved with nothing to open, and a filled inner one for an asset to
    // open now.
    co_return std::optional<std::optional<Asset>>(outcome->asset);
}

}  // namespace

Provider<AssetOpeners> assetOpenersProvider{
    "assetOpenersProvider", [](ProviderRef& ref) {
        // The lambdas outlive this call, so they capture the container's address and not ref.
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
        openers.openBaotaAccess = [container](QWidget* context, Asset asset) {
            return openBaotaAccess(context, *container, std::move(asset));
        };
        openers.editAsset = [container](QWidget* context, std::optional<Asset> asset) {
            return editInEditor(container, context, std::move(asset));
        };
        return openers;
    }};

}  // namespace virel
