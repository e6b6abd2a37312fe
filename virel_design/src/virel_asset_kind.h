#pragma once

#include "virel_design/src/virel_icon.h"

#include <QColor>
#include <QString>

namespace virel::design {

// The kinds an asset badge shows, in this order.
enum class VirelAssetKind { host, mysql, postgres, redis, note, database, baota };

// A kind's label, fixed colour (the same in every appearance) and outlined icon.
struct VirelAssetKindInfo {
    QString label;
    QColor color;
    QString iconName;

    VirelIcon icon() const { return VirelIcon::material(iconName); }
};

const VirelAssetKindInfo& assetKindInfo(VirelAssetKind kind);

}  // namespace virel::design
