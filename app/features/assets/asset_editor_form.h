#pragma once

#include "app/domain/entities/asset.h"
#include "app/domain/entities/credential.h"
#include "app/features/assets/asset_type_ui.h"
#include "app/features/assets/integer_text.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace virel {

namespace design {
class TypeBadge;
class VirelLabel;
}  // namespace design

// The port a new asset of the type starts with (0 for a note).
int defaultPort(AssetType type);
// A panel address that carries its own scheme (and with it its port).
bool isSchemeAddress(const QString& host);
// A host name or address without what a web address would read as more than a host: no "/", "?", "#", "@",
// backslash or blank.
bool isPlainHostText(const QString& host);

// The editor's fields for one asset type, top to bottom: badge, name, address, port, HTTPS switch, user,
// database, notes, the credential heading, kind choice, secret and passphrase, tag, link choice and the
// open-after-save switch. Which of them show, and their labels, follow the type, the credential kind and the
// address (refresh). The secret exists only in the secret and passphrase fields; wipeSecrets empties both and
// drops their undo history.
class AssetEditorForm : public QWidget {
    Q_OBJECT
  public:
    AssetEditorForm(bool editing, QWidget* parent = nullptr);

    bool editing() const { return editing_; }
    AssetType type() const { return type_; }
    CredentialKind credentialKind() const { return credKind_; }
    bool useHttps() const { return useHttps_; }
    bool openAfterSave() const { return openAfterSave_; }
    const std::optional<QString>& linkTargetId() const { return linkTargetId_; }
    const QList<Asset>& linkCandidates() const { return linkCandidates_; }
    // The candidates the link choice offers for the current type.
    QList<Asset> linkOptions() const;

    void setType(AssetType type);
    void setCredentialKind(CredentialKind kind);
    void setUseHttps(bool on);
    void setOpenAfterSave(bool on);
    void setLinkCandidates(QList<Asset> candidates, std::optional<QString> target);

    // Both secrets as typed.
    QString secretText() const;
    QString passphraseText() const;
    void wipeSecrets();

    // The first rule the fields break, as the message the form shows.
    std::optional<QString> validate() const;
    bool panelWithSchemeAddress() const;

    // Shows, hides and relabels the fields for the current state.
    void refresh();

    design::TypeBadge* badge() const { return badge_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* hostField() const { return host_; }
    QLineEdit* portField() const { return port_; }
    QLineEdit* usernameField() const { return username_; }
    QLineEdit* databaseField() const { return database_; }
    QPlainTextEdit* notesField() const { return notes_; }
    QComboBox* credentialKindChoice() const { return credKindChoice_; }
    // The single-line secret (password, token) and the multi-line one (private key); one of them shows.
    QLineEdit* secretLine() const { return secretLine_; }
    QPlainTextEdit* secretKey() const { return secretKey_; }
    QLineEdit* passphraseField() const { return passphrase_; }
    QLineEdit* tagField() const { return tag_; }
    QComboBox* linkChoice() const { return linkChoice_; }
    QCheckBox* httpsSwitch() const { return https_; }
    QCheckBox* openSwitch() const { return open_; }
    design::VirelLabel* credentialHeading() const { return credHeading_; }
    // The caption above a field, or nullptr.
    design::VirelLabel* labelOf(const QWidget* field) const;

  signals:
    void changed();

  private:
    struct Row {
        QWidget* box;
        design::VirelLabel* label;
        QWidget* field;
    };
    QWidget* addRow(const QString& label, QWidget* field);
    void setRowLabel(QWidget* field, const QString& label);
    void setRowVisible(QWidget* field, bool visible);
    void rebuildLinkChoice();

    bool editing_;
    AssetType type_ = AssetType::host;
    CredentialKind credKind_ = CredentialKind::password;
    bool useHttps_ = true;
    bool openAfterSave_ = true;
    std::optional<QString> linkTargetId_;
    QList<Asset> linkCandidates_;
    bool rebuildingChoice_ = false;

    QList<Row> rows_;
    design::TypeBadge* badge_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QCheckBox* https_ = nullptr;
    QLineEdit* username_ = nullptr;
    QLineEdit* database_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    design::VirelLabel* credHeading_ = nullptr;
    QComboBox* credKindChoice_ = nullptr;
    QLineEdit* secretLine_ = nullptr;
    QPlainTextEdit* secretKey_ = nullptr;
    QWidget* secretBox_ = nullptr;
    QLineEdit* passphrase_ = nullptr;
    QLineEdit* tag_ = nullptr;
    QComboBox* linkChoice_ = nullptr;
    QCheckBox* open_ = nullptr;
};

}  // namespace virel
