#include "app/features/assets/asset_quick_actions.h"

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

// Until the connection orchestrator, the server-panel dialog and the editor are wired in, each open says so
// instead of pretending to have done something.
QCoro::Task<void> notWired(QString what) {
    throw StateError(what + QStringLiteral(" is not available in this build"));
    co_return;
}

}  // namespace

Provider<AssetOpeners> assetOpenersProvider{
    "assetOpenersProvider", [](ProviderRef&) {
        AssetOpeners openers;
        openers.openSsh = [](Asset, bool, QString) { return notWired(QStringLiteral("SSH")); };
        openers.openSftp = [](Asset, bool, QString) { return notWired(QStringLiteral("SFTP")); };
        openers.openDatabase = [](Asset) { return notWired(QStringLiteral("the database screen")); };
        openers.openBaotaAccess = [](QWidget*, Asset) { return notWired(QStringLiteral("server-panel access")); };
        openers.editAsset = [](QWidget*, std::optional<Asset>) -> QCoro::Task<std::optional<std::optional<Asset>>> {
            co_await notWired(QStringLiteral("the asset editor"));
            co_return std::nullopt;
        };
        return openers;
    }};

}  // namespace virel
