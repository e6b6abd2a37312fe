#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QProgressBar;

namespace virel {

class ProviderContainer;

namespace design {
class VirelButton;
class VirelLabel;
}  // namespace design

// The panel "云同步": pushes the whole encrypted vault to the cloud sync server and pulls it back, merging or
// replacing the local vault, for the account signed in on its sign-in row (a bearer token kept in protected
// storage). One operation at a time; the last known cloud revision lives as long as the panel. A pull into a
// vault that existed before locks the vault (live sessions stay open), which takes the panel down with the shell.
class CloudSyncPage : public QWidget {
    Q_OBJECT
  public:
    explicit CloudSyncPage(ProviderContainer& container, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    QString statusText() const;
    QString errorText() const;
    std::optional<qint64> revision() const { return revision_; }

    design::VirelButton* pushButton() const { return push_; }
    design::VirelButton* mergeButton() const { return merge_; }
    design::VirelButton* replaceButton() const { return replace_; }
    QLineEdit* tokenField() const { return tokenField_; }
    design::VirelButton* signInButton() const { return signIn_; }
    design::VirelButton* signOutButton() const { return signOut_; }
    design::VirelLabel* errorLabel() const { return error_; }
    design::VirelLabel* accountLabel() const { return account_; }

  protected:
    // The panel is on the surface colour of its own: the settings screen shows it on a transparent card.
    void paintEvent(QPaintEvent* event) override;

  private:
    QCoro::Task<void> pushVault();
    QCoro::Task<void> pullVault(bool merge);
    QCoro::Task<bool> confirmReplace();
    QCoro::Task<void> loadAccount();
    QCoro::Task<void> signIn();
    QCoro::Task<void> signOut();
    void showAccount(const std::optional<QString>& token);
    void setBusy(bool busy);
    void setTexts(const std::optional<QString>& status, const std::optional<QString>& error);

    ProviderContainer& container_;
    design::VirelButton* push_;
    design::VirelButton* merge_;
    design::VirelButton* replace_;
    QProgressBar* progress_;
    design::VirelLabel* status_;
    design::VirelLabel* error_;
    QWidget* signInRow_;
    QLineEdit* tokenField_;
    design::VirelButton* signIn_;
    QWidget* signedInRow_;
    design::VirelLabel* account_;
    design::VirelButton* signOut_;
    std::optional<qint64> revision_;
    bool busy_ = false;
};

}  // namespace virel
