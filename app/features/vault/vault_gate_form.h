#pragma once

#include "virel_design/src/virel_palette.h"

#include <QString>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace virel::design {
class VirelButton;
class VirelLabel;
}  // namespace virel::design

namespace virel {

enum class VaultGateMode { unlock, create };

// The gate's form inside its panel: heading, sub-line, divider, the masked password field (and in create mode
// the confirmation and the live strength hint), the error line and the one button. It only reports what the
// user asked for; the page runs the submit. While busy it asks for nothing: the button is disabled and Enter
// in either field is ignored, so a second Enter during the key derivation starts no second attempt.
class VaultGateForm : public QWidget {
    Q_OBJECT
  public:
    explicit VaultGateForm(QWidget* parent = nullptr);

    void setMode(VaultGateMode mode);
    VaultGateMode mode() const { return mode_; }

    QString password() const;
    QString confirmation() const;
    void clearFields();

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

    // An empty text hides the error line.
    void setError(const QString& text);
    QString error() const;

    // The strength hint shown under the fields (create mode), or empty.
    QString hint() const;
    QColor hintColor() const;

    QLineEdit* passwordField() const { return password_; }
    QLineEdit* confirmationField() const { return confirm_; }
    design::VirelButton* submitButton() const { return button_; }
    QString heading() const;

  signals:
    // create: whether the vault is to be created (true) or unlocked (false).
    void submitRequested(bool create);

  private:
    void updateHint();
    void updateButton();
    void request(bool create);

    VaultGateMode mode_ = VaultGateMode::unlock;
    bool busy_ = false;
    design::VirelColorRole hintRole_ = design::VirelColorRole::amber;
    design::VirelLabel* heading_;
    design::VirelLabel* subline_;
    design::VirelLabel* passwordLabel_;
    QLineEdit* password_;
    QWidget* confirmBox_;
    QLineEdit* confirm_;
    QWidget* hintRow_;
    design::VirelLabel* hint_;
    QWidget* errorRow_;
    design::VirelLabel* error_;
    design::VirelButton* button_;
};

// The two fixed texts of each mode, for the form and its tests.
struct VaultGateTexts {
    QString heading;
    QString subline;
    QString passwordLabel;
    QString button;
};
const VaultGateTexts& vaultGateTexts(VaultGateMode mode);
inline const QString kConfirmationLabel = QStringLiteral("再输一次确认");

}  // namespace virel
