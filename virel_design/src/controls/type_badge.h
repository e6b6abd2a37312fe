#pragma once

#include "virel_design/src/virel_asset_kind.h"

#include <QWidget>

namespace virel::design {

struct VirelPalette;

// An asset kind's icon and label in the kind's fixed colour on a faint tint of it.
class TypeBadge : public QWidget {
    Q_OBJECT
  public:
    explicit TypeBadge(VirelAssetKind kind, bool compact = false, QWidget* parent = nullptr);

    void setKind(VirelAssetKind kind);
    VirelAssetKind kind() const { return kind_; }
    bool compact() const { return compact_; }

    struct Colors {
        QColor fill;
        QColor border;
        QColor foreground;
    };
    static Colors colorsFor(VirelAssetKind kind);
    // On a card of that palette: the kind colour, its text darkened where it would not read on the fill (the
    // fixed, bright kind colours stood at 2:1 on the light appearance).
    static Colors colorsFor(VirelAssetKind kind, const VirelPalette& palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont labelFont() const;
    int iconSize() const { return compact_ ? 12 : 14; }

    VirelAssetKind kind_;
    bool compact_;
};

}  // namespace virel::design
