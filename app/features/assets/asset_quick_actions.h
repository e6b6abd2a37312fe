#pragma once

#include "app/core/di/provider_container.h"
#include "app/domain/entities/asset.h"
#include "virel_design/src/virel_icon.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace virel {

// What a card's buttons and menu ask the assets screen to do.
enum class AssetCardCommand { ssh, sftp, linkedPanel, panel, query, edit, remove };

struct QuickActionSpec {
    AssetCardCommand command;
    QString label;
    design::VirelIcon icon;
    bool primary = false;
};

// The quick actions of an asset, in bar order: a host "SSH", "SFTP" and, with a linked panel, "宝塔"; a panel
// "访问宝塔"; a database "打开查询"; a note none.
QList<QuickActionSpec> quickActionsFor(const Asset& asset, bool hasLinkedPanels);

// How the screen opens sessions, the server-panel dialog and the editor. Each open completes when the session
// is ready (the shell then shows its tab) and fails with the connect's error. A replace of a changed host key
// names the fingerprint the user approved: the connect accepts that key and no other.
struct AssetOpeners {
    std::function<QCoro::Task<void>(Asset asset, bool replaceHostKey, QString approvedFingerprint)> openSsh;
    std::function<QCoro::Task<void>(Asset asset, bool replaceHostKey, QString approvedFingerprint)> openSftp;
    std::function<QCoro::Task<void>(Asset asset)> openDatabase;
    // The server-panel dialog for a panel asset, over the context's window; completes when it closes.
    std::function<QCoro::Task<void>(QWidget* context, Asset asset)> openBaotaAccess;
    // The asset editor for a new asset (none) or an existing one. Nothing when it closed without saving;
    // otherwise the outcome, which carries the saved asset when it should be opened now.
    std::function<QCoro::Task<std::optional<std::optional<Asset>>>(QWidget* context, std::optional<Asset> asset)>
        editAsset;
};

// The openers the assets screen uses.
extern Provider<AssetOpeners> assetOpenersProvider;

}  // namespace virel
