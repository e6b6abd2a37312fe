#pragma once

#include <Qt>

class QScrollArea;
class QStackedLayout;
class QWidget;

namespace virel {

namespace design {
class VirelLabel;
}

// The two pages the structure and properties tabs switch between: a centred muted placeholder ("选择表" until
// told otherwise) and a borderless scroll area over the pane's background.
design::VirelLabel* addPanePlaceholder(QStackedLayout* stack, QWidget* pane);
QScrollArea* addPaneScroll(QStackedLayout* stack, QWidget* pane, Qt::ScrollBarPolicy horizontal);

}  // namespace virel
