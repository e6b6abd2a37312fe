#pragma once

#include "app/core/di/provider_container.h"
#include "app/domain/entities/asset.h"
#include "app/features/assets/panel_url.h"
#include "virel_design/src/controls/virel_dialog_shell.h"
#include "virel_design/src/virel_icon.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QLabel;

namespace virel {

class UrlOpener;
namespace design {
class BusySpinner;
class VirelLabel;
}  // namespace design

// Checks the asset's panel address and hands exactly the checked address to the opener; true when the opener
// reports success.
bool launchBaotaPanel(const Asset& asset, UrlOpener& opener);

// The access dialog of a server panel: its address and stored user name, a button that opens the address in the
// default browser, and copies of the user name and of the decrypted password that clear themselves from the
// clipboard after about 30 s. The dialog keeps no password: a decrypted one goes only to the clipboard.
class BaotaAccessDialog : public design::VirelDialogShell {
    Q_OBJECT
  public:
    static constexpr int kContentWidth = 440;

    BaotaAccessDialog(ProviderContainer& container, Asset asset, QWidget* parent);

    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& information() const { return information_; }

    QLabel* addressLabel() const { return address_; }
    design::VirelLabel* usernameLabel() const { return username_; }
    design::VirelLabel* errorLabel() const { return errorLabel_; }
    design::VirelLabel* informationLabel() const { return informationLabel_; }
    QAbstractButton* closeButton() const { return close_; }
    QAbstractButton* copyUsernameButton() const { return copyUsername_; }
    QAbstractButton* copyPasswordButton() const { return copyPassword_; }
    QAbstractButton* openBrowserButton() const { return openBrowser_; }
    design::BusySpinner* spinner() const { return spinner_; }
    // The icon "打开浏览器" shows while not busy.
    design::VirelIcon openBrowserIcon() const;

    QCoro::Task<void> openBrowser();
    QCoro::Task<void> copyUsername();
    QCoro::Task<void> copyPassword();

  private:
    QCoro::Task<std::optional<QString>> decryptPassword();
    void setBusy(bool busy);
    void setError(std::optional<QString> text);
    void setInformation(std::optional<QString> text);

    ProviderContainer& container_;
    Asset asset_;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> information_;

    QLabel* address_ = nullptr;
    design::VirelLabel* username_ = nullptr;
    design::VirelLabel* informationLabel_ = nullptr;
    design::VirelLabel* errorLabel_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QAbstractButton* copyUsername_ = nullptr;
    QAbstractButton* copyPassword_ = nullptr;
    QAbstractButton* openBrowser_ = nullptr;
    design::BusySpinner* spinner_ = nullptr;
};

// For a panel asset shows the access dialog over context's window and completes when it has closed (a tap
// outside closes it); for any other asset does nothing.
QCoro::Task<void> openBaotaAccess(QWidget* context, ProviderContainer& container, Asset asset);

}  // namespace virel
