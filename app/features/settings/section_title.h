#pragma once

#include "virel_design/src/controls/virel_label.h"

namespace virel {

// A section caption of the settings page: the caption in upper case, 11 px, weight 700, letter spacing 1.2, in
// the accent colour.
class SectionTitle : public design::VirelLabel {
    Q_OBJECT
  public:
    explicit SectionTitle(const QString& caption, QWidget* parent = nullptr);
};

}  // namespace virel
