/*
 * Lays out a badge and a replaceable set of action buttons in a wrapping row. The badge is added
 * once and stays first; setActions swaps only the buttons recorded in buttons_.
 */
#include "virel_design/src/controls/quick_action_bar.h"

#include "virel_design/src/controls/type_badge.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/wrap_layout.h"

namespace virel::design {

QuickActionBar::QuickActionBar(VirelAssetKind kind, QList<QuickAction> actions, QWidget* parent) : QWidget(parent) {
    layout_ = new WrapLayout(this, 8, 8);
    layout_->addWidget(new TypeBadge(kind, true, this));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setActions(std::move(actions));
}

void QuickActionBar::setActions(QList<QuickAction> actions) {
    for (VirelButton* b : buttons_) {
        layout_->removeWidget(b);
        // Deferred, so a button whose onTap calls setActions is not destroyed while its click is
        // still being handled.
        b->deleteLater();
    }
    buttons_.clear();
    for (QuickAction& action : actions) {
        // The list is this method's own, so the callback can be moved out.
        auto* button = new VirelButton(action.label, std::move(action.onTap),
                                       action.primary ? VirelButtonVariant::primary : VirelButtonVariant::ghost,
                                       action.icon, false, this);
        layout_->addWidget(button);
        buttons_.append(button);
    }
}

}  // namespace virel::design
