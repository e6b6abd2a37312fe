#pragma once

#include <QFont>
#include <QString>

namespace virel::design {

// The interface font and the font for numbers, commands, paths and metric values. Where a family is not
// installed (on Linux fontconfig substitutes both), the style hints pick a sans-serif and a fixed-pitch stand-in;
// Chinese text falls back per glyph to an installed CJK font.
inline const QString kInterfaceFontFamily = QStringLiteral("Segoe UI");
inline const QString kMonoFontFamily = QStringLiteral("Consolas");

// pixelSize in logical pixels, weight on the 100..900 scale, letterSpacing in logical pixels.
QFont interfaceFont(int pixelSize, int weight = 400, double letterSpacing = 0.0);
QFont monoFont(int pixelSize, int weight = 400);

}  // namespace virel::design
