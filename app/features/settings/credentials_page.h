#pragma once

#include "app/domain/entities/credential.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace virel {

class ProviderContainer;
class SettingsListBody;

// The stored credentials, by name, each forgotten after "删除凭据？". A row shows the name, the kind and the
// length of the cipher text: nothing is decrypted here. The bare list, without a title or a close button: its
// dialog closes by a tap beside it or Escape. It draws its own frame (the panel colour inside the kit's
// chamfered border), since its dialog has none.
class CredentialsPage : public QWidget {
    Q_OBJECT
  public:
    // The bounds of its dialog in the settings screen.
    static constexpr int kMaxWidth = 480;
    static constexpr double kMaxHeightShare = 0.75;

    // Reads the list at once. The container must outlive the page.
    explicit CredentialsPage(ProviderContainer& container, QWidget* parent = nullptr);

    // Raised by each reload (after a delete): the list shown is dropped and read anew.
    int reloadCount() const { return reloadCount_; }
    void reload();

    SettingsListBody* list() const { return list_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QCoro::Task<void> read();
    QCoro::Task<void> confirmDelete(Credential credential);

    ProviderContainer& container_;
    SettingsListBody* list_;
    int reloadCount_ = 0;
};

// "password · 密文 120B": the kind as stored and the length of the cipher text.
QString credentialSubtitle(const Credential& credential);

}  // namespace virel
