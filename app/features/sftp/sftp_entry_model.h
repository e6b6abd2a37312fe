#pragma once

#include "app/application/sessions/sftp_file_service.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

namespace virel {

// The visible entries of the file screen, one row each, with what a row shows besides the entry: whether it is
// selected (by path) and whether the screen is in multi-select mode.
class SftpEntryModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { EntryPathRole = Qt::UserRole + 1, SelectedRole };

    explicit SftpEntryModel(QObject* parent = nullptr);

    void setEntries(QList<SftpEntry> entries);
    const QList<SftpEntry>& entries() const { return entries_; }
    const SftpEntry& entry(int row) const { return entries_.at(row); }
    // The row of the path, or -1.
    int rowOf(const QString& path) const;

    void setSelection(const QSet<QString>& selected, bool multiSelect);
    bool isSelected(int row) const { return selected_.contains(entries_.at(row).path); }
    bool multiSelect() const { return multiSelect_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    QList<SftpEntry> entries_;
    QSet<QString> selected_;
    bool multiSelect_ = false;
};

}  // namespace virel
