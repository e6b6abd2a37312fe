#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace virel::design {

// A single-colour SVG icon, painted tinted in the colour its control picks from the palette. The kit carries the
// outlined material icons it uses itself (material()); callers may name any SVG resource of their own.
class VirelIcon {
  public:
    VirelIcon() = default;
    explicit VirelIcon(QString svgPath) : path_(std::move(svgPath)) {}

    // An outlined material icon shipped with the kit: dns, table_chart, dataset, memory, sticky_note_2, storage,
    // dashboard_customize, add, add_box, chevron_left, chevron_right, lock, lock_open, shield, search, info,
    // content_copy, keyboard_return, close, error, settings, tune, inventory_2, terminal.
    static VirelIcon material(const QString& name);
    // A round material icon shipped with the kit: warning.
    static VirelIcon materialRound(const QString& name);

    bool isNull() const { return path_.isEmpty(); }
    const QString& path() const { return path_; }

    // Paints the icon scaled into rect in the given colour (cached per size, colour and pixel ratio).
    void paint(QPainter& painter, const QRectF& rect, const QColor& color) const;

    bool operator==(const VirelIcon& other) const = default;

  private:
    QString path_;
};

}  // namespace virel::design
