#pragma once

#include "virel_design/src/virel_asset_kind.h"
#include "virel_design/src/virel_icon.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace virel::design {

class VirelButton;
class WrapLayout;

struct QuickAction {
    QString label;
    std::function<void()> onTap;
    VirelIcon icon;
    bool primary = false;
};

// A wrapping row (8 apart, runs 8 apart, items centred in their run) of the kind's compact badge followed by one
// button per action: primary actions in the primary variant, the others ghost.
class QuickActionBar : public QWidget {
    Q_OBJECT
  public:
    QuickActionBar(VirelAssetKind kind, QList<QuickAction> actions, QWidget* parent = nullptr);

    void setActions(QList<QuickAction> actions);
    QList<VirelButton*> buttons() const { return buttons_; }

  private:
    WrapLayout* layout_;
    QList<VirelButton*> buttons_;
};

}  // namespace virel::design
