#pragma once

#include "app/domain/entities/asset.h"
#include "app/features/assets/asset_type_ui.h"
#include "virel_design/src/virel_asset_kind.h"

#include <QAbstractButton>

namespace virel {

namespace design {
class InkEffect;
}

// One card of the editor's type picker: a tile with the kind's icon, the kind's label and a chevron, all in the
// kind's colour. A click is the pick.
class TypePickCard : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kTile = 42;

    explicit TypePickCard(AssetType type, QWidget* parent = nullptr);

    AssetType type() const { return type_; }
    design::VirelAssetKind kind() const { return assetKind(type_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AssetType type_;
    design::InkEffect* ink_;
};

}  // namespace virel
