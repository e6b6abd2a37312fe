/*
 * Upper-cases the caption on construction, so the base label receives the text already converted.
 */
#include "app/features/settings/section_title.h"

#include "virel_design/src/virel_fonts.h"

namespace virel {

SectionTitle::SectionTitle(const QString& caption, QWidget* parent)
    : design::VirelLabel(caption.toUpper(), design::interfaceFont(11, 700, 1.2), design::VirelColorRole::accent,
                         parent) {}

}  // namespace virel
