#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QAbstractButton;

namespace virel {

// Runs an open for the context (the assets screen) and answers its failure there: a changed SSH host key with
// the trust dialog, any other failure with a notice of the error's text for 4 s; success says nothing. On
// consent the open runs again through onReplaceHostKey with the fingerprint the dialog showed, so the key the
// user saw is the only one trusted; should the key have changed once more, the dialog comes again with the
// newer one. Stops quietly as soon as the context is gone. Never fails.
QCoro::Task<void> openSafe(QPointer<QWidget> context, std::function<QCoro::Task<void>()> action,
                           std::function<QCoro::Task<void>(QString approvedFingerprint)> onReplaceHostKey = {});

// "主机密钥已变更": the new fingerprint and the choice between "取消" (rejected) and the filled danger button
// "信任新密钥并重连" (accepted). A tap on the scrim or Escape closes it without an answer.
class HostKeyTrustDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDismissed = 2;

    HostKeyTrustDialog(const QString& fingerprint, QWidget* parent);

    QString contentText() const;
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* trustButton() const { return trust_; }
    QWidget* card() const { return card_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void coverWindow();

    QWidget* card_;
    QString content_;
    QAbstractButton* cancel_;
    QAbstractButton* trust_;
};

}  // namespace virel
