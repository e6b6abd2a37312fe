#pragma once

#include "app/features/sftp/sftp_listing.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace virel {

namespace design {
class IconButton;
class VirelButton;
}  // namespace design

// What the toolbar shows; the screen hands it over after every change of its state.
struct SftpToolbarState {
    SftpLayout layout = SftpLayout::full;
    QString cwd = QStringLiteral("/");
    bool loading = true;
    bool deleting = false;
    bool showHidden = true;
    bool multiSelect = false;
    int selected = 0;
    bool hasTransfers = false;
    // The applied filter is not empty: the field offers its clear button.
    bool filtered = false;

    bool operator==(const SftpToolbarState&) const = default;
};

// The file screen's toolbar: the up button, the breadcrumbs, the name filter and the actions; in the compact
// layout the actions move into the menu "更多" and the filter to a second row. It only reports what the user
// asked for; the screen decides.
class SftpToolbar : public QWidget {
    Q_OBJECT
  public:
    explicit SftpToolbar(QWidget* parent = nullptr);

    void setState(const SftpToolbarState& state);
    const SftpToolbarState& state() const { return state_; }

    QLineEdit* filterField() const { return filter_; }
    design::IconButton* upButton() const { return up_; }
    design::IconButton* hiddenButton() const { return hidden_; }
    design::IconButton* multiSelectButton() const { return multi_; }
    design::IconButton* downloadSelectedButton() const { return batch_; }
    design::VirelButton* uploadButton() const { return upload_; }
    design::IconButton* cancelAllButton() const { return cancelAll_; }
    design::IconButton* refreshButton() const { return refresh_; }
    design::IconButton* menuButton() const { return more_; }
    design::IconButton* clearFilterButton() const { return clear_; }
    // The crumb buttons, root first, with their paths.
    QList<QAbstractButton*> crumbButtons() const { return crumbs_; }
    QStringList crumbPaths() const { return crumbPaths_; }
    // The compact menu while it is open.
    QMenu* openMenu() const;

  signals:
    void upRequested();
    void crumbRequested(const QString& path);
    void hiddenToggled();
    void multiSelectToggled();
    void downloadSelectedRequested();
    void uploadRequested();
    void cancelAllRequested();
    void refreshRequested();
    void filterEdited();
    void filterCleared();

  private:
    void arrange();
    void rebuildCrumbs();
    void refreshControls();
    void showMenu();

    SftpToolbarState state_;
    bool arranged_ = false;
    QVBoxLayout* rows_;
    QHBoxLayout* top_;
    QHBoxLayout* bottom_;
    design::IconButton* up_;
    QScrollArea* crumbArea_;
    QWidget* crumbRow_;
    QList<QAbstractButton*> crumbs_;
    QStringList crumbPaths_;
    QWidget* filterBox_;
    QLineEdit* filter_;
    design::IconButton* clear_;
    design::IconButton* hidden_;
    design::IconButton* multi_;
    design::IconButton* batch_;
    design::VirelButton* upload_;
    design::IconButton* cancelAll_;
    design::IconButton* refresh_;
    design::IconButton* more_;
    QPointer<QMenu> menu_;
};

}  // namespace virel
