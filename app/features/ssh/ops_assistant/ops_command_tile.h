#pragma once

#include "app/domain/ops/ops_command.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace virel {

namespace design {
class IconButton;
class VirelLabel;
}  // namespace design

// One row of the assistant's list, its items aligned at their tops: the risk column (a warning sign for danger,
// an information sign for caution), the command as selectable text over its description, and the buttons
// "复制" and "填入".
class OpsCommandTile : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRiskColumn = 20;
    static constexpr int kRiskIcon = 14;
    static constexpr int kRiskIconTop = 3;

    OpsCommandTile(OpsCommand command, std::function<void()> onCopy, std::function<void()> onPaste,
                   QWidget* parent = nullptr);

    const OpsCommand& command() const { return command_; }
    QLabel* commandLabel() const { return commandLabel_; }
    design::VirelLabel* descriptionLabel() const { return description_; }
    design::IconButton* copyButton() const { return copy_; }
    design::IconButton* pasteButton() const { return paste_; }

  private:
    OpsCommand command_;
    std::function<void()> onCopy_;
    std::function<void()> onPaste_;
    QLabel* commandLabel_;
    design::VirelLabel* description_;
    design::IconButton* copy_;
    design::IconButton* paste_;
};

}  // namespace virel
