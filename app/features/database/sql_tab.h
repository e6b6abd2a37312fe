#pragma once

#include "app/application/database/database_calls.h"
#include "app/features/database/sql_templates.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace virel {

class ResultGrid;
namespace design {
class IconButton;
class VirelButton;
class VirelLabel;
}  // namespace design

// What the SQL tab shows; the screen holds all of it.
struct SqlTabState {
    QString sqlText;
    const std::optional<VirelQueryResult>* result = nullptr;
    // Moves on with every result stored or cleared, so the grid takes new rows only when there are new rows.
    quint64 resultGeneration = 0;
    bool busy = false;
};

// A template chip: its label in the accent colour, monospaced 11, on the panel colour with a border.
class SqlChip : public QAbstractButton {
    Q_OBJECT
  public:
    SqlChip(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The SQL tab: the chips "SELECT", "COUNT" and "DESC", "粘贴", "复制结果" (while the result has rows) and "执行"
// (the one control disabled while busy); the editor (hint "SQL", monospaced 13, six lines high, Enter breaks
// the line); with a result, "<rows> rows · <ms> ms" (and " · affected <n>" from 1) and a grid of its first 500
// rows, with no selection and no action.
class SqlTab : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kShownRows = 500;

    struct Actions {
        std::function<void(SqlTemplateKind)> applyTemplate;
        std::function<void()> paste;
        std::function<void()> copy;
        std::function<void()> run;
        std::function<void(const QString& text)> textChanged;
    };

    explicit SqlTab(Actions actions, QWidget* parent = nullptr);

    void present(const SqlTabState& state);

    SqlChip* chip(SqlTemplateKind kind) const { return chips_.at(int(kind)); }
    design::IconButton* pasteButton() const { return paste_; }
    design::IconButton* copyButton() const { return copy_; }
    design::VirelButton* runButton() const { return run_; }
    QPlainTextEdit* editor() const { return editor_; }
    design::VirelLabel* statusLabel() const { return status_; }
    ResultGrid* grid() const { return grid_; }

    // "<rows> rows · <ms> ms", with " · affected <n>" when n is 1 or more.
    static QString statusText(const VirelQueryResult& result);

  private:
    Actions actions_;
    QList<SqlChip*> chips_;
    design::IconButton* paste_;
    design::IconButton* copy_;
    design::VirelButton* run_;
    QPlainTextEdit* editor_;
    design::VirelLabel* status_;
    ResultGrid* grid_;
    std::optional<quint64> gridGeneration_;
    bool presenting_ = false;
};

}  // namespace virel
