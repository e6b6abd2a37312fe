#pragma once

#include "virel_design/src/controls/question_dialog.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

namespace virel {

// The database screen's question before a dangerous command or statement runs: "确认执行", the text to run in
// monospaced plain text, "取消" and "执行" filled in the danger colour.
class RunConfirmDialog : public design::QuestionDialog {
    Q_OBJECT
  public:
    RunConfirmDialog(const QString& text, QWidget* parent);

    const QString& text() const { return text_; }

    // Asks over the context's window; true only for "执行". A tap beside the dialog, Escape and "取消" answer
    // no, and so does the context going away first (the dialog goes with it).
    static QCoro::Task<bool> ask(QPointer<QWidget> context, QString text);

  private:
    QString text_;
};

}  // namespace virel
