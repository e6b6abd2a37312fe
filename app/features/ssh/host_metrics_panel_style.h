#pragma once

#include "virel_design/src/virel_palette.h"

#include <QString>

namespace virel {

// The colour of a level (a ratio 0..1): danger from 0.9, amber from 0.75, else the given calm colour.
design::VirelColorRole levelColorRole(double ratio, design::VirelColorRole calm);

// A ratio as a whole percentage: "75%".
QString percentText(double ratio);

}  // namespace virel
