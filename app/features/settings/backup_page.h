#pragma once

#include "virel_design/src/controls/hud_panel.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace virel {

class ProviderContainer;

namespace design {
class VirelButton;
class VirelLabel;
}  // namespace design

// The panel "保险库备份": exports the whole vault to an encrypted file in a folder the user picks, and imports
// such a file, merging it into the vault (asking for the master password of the vault that wrote it when that
// is another one). One action at a time; its outcome is the one status line, in the danger colour when it
// contains "失败".
class BackupPage : public design::HudPanel {
    Q_OBJECT
  public:
    // The clock of the file names, milliseconds since the Unix epoch (tests give their own).
    using Clock = std::function<qint64()>;

    explicit BackupPage(ProviderContainer& container, QWidget* parent = nullptr, Clock now = {});

    bool busy() const { return busy_; }
    // The status line's text, empty when there is none.
    QString statusText() const;
    design::VirelButton* exportButton() const { return export_; }
    design::VirelButton* importButton() const { return import_; }
    design::VirelLabel* statusLabel() const { return status_; }

  private:
    QCoro::Task<void> exportVault();
    QCoro::Task<void> importFile();
    void setBusy(bool busy);
    void setStatus(const std::optional<QString>& text);

    ProviderContainer& container_;
    Clock now_;
    design::VirelButton* export_;
    design::VirelButton* import_;
    design::VirelLabel* status_;
    bool busy_ = false;
};

}  // namespace virel
