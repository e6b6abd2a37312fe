#pragma once

#include "virel_design/src/controls/question_dialog.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QAbstractButton;

namespace virel {

namespace design {
class FingerprintLabel;
}

// Runs an open for the context (the assets screen) and answers its failure there: a changed SSH host key with
// the trust dialog, any other failure with a notice of the error's text for 4 s; success says nothing. On
// consent the open runs again through onReplaceHostKey with the fingerprint the dialog showed, so the key the
// user saw is the only one trusted; should the key have changed once more, the dialog comes again with the
// newer one. Stops quietly as soon as the context is gone. Never fails.
QCoro::Task<void> openSafe(QPointer<QWidget> context, std::function<QCoro::Task<void>()> action,
                           std::function<QCoro::Task<void>(QString approvedFingerprint)> onReplaceHostKey = {});

// "主机密钥已变更": the new fingerprint and the choice between "取消" (rejected) and the filled danger button
// "信任新密钥并重连" (accepted). Shown with design::showModal: a tap beside it or Escape closes it without consent.
class HostKeyTrustDialog : public design::QuestionDialog {
    Q_OBJECT
  public:
    HostKeyTrustDialog(const QString& fingerprint, QWidget* parent);

    QString contentText() const { return content_; }
    design::FingerprintLabel* fingerprintLabel() const { return fingerprint_; }
    QAbstractButton* trustButton() const { return confirmButton(); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QString content_;
    design::FingerprintLabel* fingerprint_ = nullptr;
};

}  // namespace virel
