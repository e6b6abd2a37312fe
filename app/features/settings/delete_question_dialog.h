#pragma once

#include "virel_design/src/controls/question_dialog.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

namespace virel {

// A delete's confirmation on the settings pages: the title, one line of explanation (plain text, whatever the
// names in it hold), "取消" and the filled "删除".
class DeleteQuestionDialog : public design::QuestionDialog {
    Q_OBJECT
  public:
    DeleteQuestionDialog(const QString& title, const QString& text, QWidget* parent);

    const QString& text() const { return text_; }

    // Asks over the context's window; true only for "删除". A tap beside the dialog, Escape and "取消" answer
    // no, and so does the context going away first (the dialog goes with it).
    static QCoro::Task<bool> ask(QPointer<QWidget> context, QString title, QString text);

  private:
    QString text_;
};

}  // namespace virel
