/*
 * Builds the two pages of a table pane and appends each to the pane's stack, so the order of the
 * calls decides the page numbers.
 */
#include "app/features/database/table_pane_frame.h"

#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QStackedLayout>

namespace virel {

design::VirelLabel* addPanePlaceholder(QStackedLayout* stack, QWidget* pane) {
    // The host is the page; the label inside it is returned, so callers change only the text.
    auto* host = new QWidget(pane);
    auto* label = new design::VirelLabel(QStringLiteral("选择表"), design::interfaceFont(13),
                                         design::VirelColorRole::textMuted, host);
    auto* centre = new QGridLayout(host);
    centre->addWidget(label, 0, 0, Qt::AlignCenter);
    stack->addWidget(host);
    return label;
}

QScrollArea* addPaneScroll(QStackedLayout* stack, QWidget* pane, Qt::ScrollBarPolicy horizontal) {
    auto* scroll = new QScrollArea(pane);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(horizontal);
    // Covers the viewport alone: QScrollArea::setWidget() turns the fill on for the content, which
    // callers switch off themselves.
    scroll->viewport()->setAutoFillBackground(false);
    stack->addWidget(scroll);
    return scroll;
}

}  // namespace virel
