#pragma once

#include "virel_design/src/virel_palette.h"

#include <QColor>

#include <variant>

namespace virel::design {

// A colour given to a control either by its palette role (it then follows the appearance and its cross-fade)
// or as a fixed value (the asset-kind colours).
class VirelColor {
  public:
    VirelColor(VirelColorRole role) : value_(role) {}             // NOLINT: implicit on purpose
    VirelColor(const QColor& color) : value_(color) {}            // NOLINT
    VirelColor(Qt::GlobalColor color) : value_(QColor(color)) {}  // NOLINT

    QColor resolve(const VirelPalette& palette) const {
        if (const auto* role = std::get_if<VirelColorRole>(&value_)) return palette.color(*role);
        return std::get<QColor>(value_);
    }

    bool operator==(const VirelColor& other) const = default;

  private:
    std::variant<VirelColorRole, QColor> value_;
};

}  // namespace virel::design
