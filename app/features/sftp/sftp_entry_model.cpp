/*
 * Serves a flat list of entries to Qt views and answers whether a row is selected by looking its
 * path up in a set. Because the set is keyed by path, replacing or re-sorting the entries leaves
 * the selection as it was.
 */
#include "app/features/sftp/sftp_entry_model.h"

namespace virel {

SftpEntryModel::SftpEntryModel(QObject* parent) : QAbstractListModel(parent) {}

void SftpEntryModel::setEntries(QList<SftpEntry> entries) {
    beginResetModel();
    // References handed out by entry() end here, so a caller that may set off a reload has to copy
    // the entry first.
    entries_ = std::move(entries);
    endResetModel();
}

int SftpEntryModel::rowOf(const QString& path) const {
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_.at(i).path == path) return static_cast<int>(i);
    }
    return -1;
}

void SftpEntryModel::setSelection(const QSet<QString>& selected, bool multiSelect) {
    if (selected == selected_ && multiSelect == multiSelect_) return;
    selected_ = selected;
    multiSelect_ = multiSelect;
    // An empty list has no first or last index to report. Otherwise the whole range is named,
    // since a mode change concerns all rows.
    if (!entries_.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(entries_.size()) - 1));
}

int SftpEntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant SftpEntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    const SftpEntry& e = entries_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return e.name;
        case EntryPathRole:
            return e.path;
        case SelectedRole:
            return selected_.contains(e.path);
        default:
            return {};
    }
}

}  // namespace virel
