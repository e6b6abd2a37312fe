#pragma once

#include "app/domain/entities/ssh_host_key.h"
#include "virel_design/src/controls/hud_panel.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace virel {

class ProviderContainer;
class SettingsListBody;

// The panel "SSH 主机密钥": the trusted SSH host keys by host, then port, each forgotten after "删除主机密钥？",
// so that the next SSH or SFTP connection to that host and port trusts the key it meets first. The refresh
// button in its title row reads the list again.
class HostKeysPage : public design::HudPanel {
    Q_OBJECT
  public:
    // The bounds of its dialog in the settings screen.
    static constexpr int kMaxWidth = 520;
    static constexpr double kMaxHeightShare = 0.75;

    // Reads the list at once. The container must outlive the page.
    explicit HostKeysPage(ProviderContainer& container, QWidget* parent = nullptr);

    // Raised by the refresh button and after each delete: the list shown is dropped and read anew.
    int reloadCount() const { return reloadCount_; }
    void reload();

    SettingsListBody* list() const { return list_; }
    QAbstractButton* refreshButton() const { return refresh_; }

  private:
    QCoro::Task<void> read();
    QCoro::Task<void> confirmDelete(QString host, int port);

    ProviderContainer& container_;
    SettingsListBody* list_;
    QAbstractButton* refresh_;
    int reloadCount_ = 0;
};

// "127.0.0.1:2222"
QString hostKeyTitle(const SshHostKey& key);
// "ssh-ed25519 · SHA256:..."
QString hostKeySubtitle(const SshHostKey& key);

}  // namespace virel
