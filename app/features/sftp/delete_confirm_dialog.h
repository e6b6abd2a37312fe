#pragma once

#include "app/application/sessions/sftp_file_service.h"
#include "virel_design/src/controls/question_dialog.h"

class QLineEdit;

namespace virel {

namespace design {
class VirelLabel;
}

// "删除文件？" or "删除空目录？": the path to delete and the entry's name to type. "确认删除" is enabled only while
// the field holds the name exactly (letter case counts), as typed or with the blanks around it removed, so that
// a name that itself ends in a blank can be confirmed too. Shown with design::showModal, a tap beside it does nothing.
class DeleteConfirmDialog : public design::QuestionDialog {
    Q_OBJECT
  public:
    DeleteConfirmDialog(const SftpEntry& entry, QWidget* parent);

    QLineEdit* nameField() const { return field_; }
    design::VirelLabel* pathLabel() const { return path_; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool mayConfirm() const override;

  private:
    QString name_;
    QLineEdit* field_;
    design::VirelLabel* path_;
};

}  // namespace virel
