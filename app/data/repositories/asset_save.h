#pragma once

#include "app/domain/entities/asset.h"
#include "app/domain/entities/asset_link.h"
#include "app/domain/entities/credential.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace virel {

class DbStatements;
class VirelDatabase;

// Everything one save of the asset editor writes. Its secrets arrive encrypted already, so that the whole
// write is one transaction: a failure anywhere leaves none of it behind, and a retry with the same ids writes
// the same rows again instead of a second asset or credential.
struct AssetSave {
    Asset asset;
    // Written first; the asset's credential id names it.
    std::optional<Credential> credential;
    // A tag to attach by name: the stored tag of that name, else a new tag with newTagId and the default colour.
    // The asset keeps its other tags.
    std::optional<QString> tagName;
    QString newTagId;
    // Removes every "baota_on" and "related" link at either end of the asset before the new link is considered.
    bool dropPanelLinks = false;
    // Written unless a link of the same relation already joins the two assets in either direction.
    std::optional<AssetLink> link;
};

// The body on the database thread, for callers that already run a transaction.
void saveAssetIn(DbStatements& statements, const AssetSave& save);

// Runs saveAssetIn in one transaction of the database.
QCoro::Task<void> saveAsset(std::shared_ptr<VirelDatabase> database, AssetSave save);

}  // namespace virel
