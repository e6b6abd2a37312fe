#pragma once

#include <QDialog>

class QAbstractButton;

namespace virel {

// The question before a danger command is filled in: "危险命令" over the command, "取消" answers no and the
// filled danger button "填入" answers yes. It covers the window it is opened over with a scrim; a tap on the
// scrim, Escape or closing it counts as no. Open it with open() and wait for finished.
class OpsDangerConfirm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kMinCardWidth = 280;
    static constexpr int kMaxCardWidth = 440;

    explicit OpsDangerConfirm(const QString& command, QWidget* parent);

    QWidget* card() const { return card_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* confirmButton() const { return confirm_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void coverWindow();

    QWidget* card_;
    QAbstractButton* cancel_;
    QAbstractButton* confirm_;
};

}  // namespace virel
