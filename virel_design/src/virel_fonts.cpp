#include "virel_design/src/virel_fonts.h"

namespace virel::design {

QFont interfaceFont(int pixelSize, int weight, double letterSpacing) {
    QFont font(kInterfaceFontFamily);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing != 0.0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QFont monoFont(int pixelSize, int weight) {
    QFont font(kMonoFontFamily);
    // Columns of numbers and command text must line up even where the family is substituted.
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

}  // namespace virel::design
