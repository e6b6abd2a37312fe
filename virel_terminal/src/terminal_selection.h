#pragma once

#include <QObject>
#include <QString>

#include <compare>
#include <optional>

namespace virel {

class TerminalModel;

// A cell in the model's line numbering (TerminalModel::line): stays on its text while output scrolls it into
// the scroll-back.
struct TerminalPoint {
    qint64 line = 0;
    int column = 0;
    friend auto operator<=>(const TerminalPoint&, const TerminalPoint&) = default;
};

// The selection of a terminal view, shared by the view (which draws it and feeds it pointer drags) and the
// session that owns the model. It covers whole cells from its start to its end, both included, and whole wide
// glyphs; lines that were trimmed from the scroll-back drop out of it.
class TerminalSelection : public QObject {
    Q_OBJECT
  public:
    explicit TerminalSelection(const TerminalModel& model, QObject* parent = nullptr);

    // Sets the anchor; nothing is selected until the extent moves.
    void begin(TerminalPoint anchor);
    void extend(TerminalPoint extent);
    void select(TerminalPoint anchor, TerminalPoint extent);
    // Every line of the current screen.
    void selectScreen();
    void clear();

    bool isActive() const { return range().has_value(); }
    // The selected cells in order, widened to whole glyphs and limited to the lines still kept.
    std::optional<std::pair<TerminalPoint, TerminalPoint>> range() const;
    bool contains(qint64 line, int column) const;
    // The selected text: lines joined with LF, trailing blanks of each line dropped, combining marks kept.
    QString text() const;

  signals:
    void changed();

  private:
    const TerminalModel& model_;
    TerminalPoint anchor_;
    TerminalPoint extent_;
    bool active_ = false;
};

}  // namespace virel
