/*
 * Holds the listing's rules as free functions without shared state: which entries are shown, in
 * what order, and how sizes, times, modes and counts read. The main path is sftpVisibleEntries(),
 * which filters, builds sort keys, sorts those and then copies the entries out in the new order.
 * sftpCompare() goes through the same comparison, so both agree on the order.
 */
#include "app/features/sftp/sftp_listing.h"

#include <QDateTime>

#include <algorithm>
#include <vector>

namespace virel {
namespace {

// Compared rather than subtracted, as a difference of two qint64 need not fit an int: 4294967296 -
// 0 cut to 32 bits would be 0 and look equal.
int threeWay(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

// An entry without a time counts as 0, the epoch, so it sorts before later times when ascending.
qint64 modifiedMs(const SftpEntry& e) { return e.modified ? e.modified->toMSecsSinceEpoch() : 0; }

// An entry with its sort keys, worked out once per entry rather than at every comparison: a large folder is
// sorted often (each change of the filter, each heading click).
struct Keyed {
    // Borrowed from the caller's list, which must stay unchanged while the keys are in use.
    // Sorting then moves these small records instead of whole entries.
    const SftpEntry* entry;
    QString lowerName;
    QString extension;
    QString modeLabel;
};

Keyed keyed(const SftpEntry& e, SftpSortCol col) {
    // The mode label is built only when it is the sort key. The lower-case name and the extension
    // are needed in any case, as the filter reads them too.
    return Keyed{&e, e.name.toLower(), e.extension(), col == SftpSortCol::mode ? e.modeLabel() : QString()};
}

int compareKeyed(const Keyed& a, const Keyed& b, SftpSortCol col, bool ascending) {
    const SftpEntry& x = *a.entry;
    const SftpEntry& y = *b.entry;
    // Returns before the direction is applied below, so a directory "b" stands before a file "a"
    // whether ascending or descending.
    if (col == SftpSortCol::name && x.isDir != y.isDir) return x.isDir ? -1 : 1;
    int result = 0;
    switch (col) {
        case SftpSortCol::name:
            result = a.lowerName.compare(b.lowerName);
            break;
        case SftpSortCol::ext:
            result = a.extension.compare(b.extension);
            // Equal extensions fall back to the name, and the direction turns both round:
            // descending puts "b.txt" before "a.txt".
            if (result == 0) result = a.lowerName.compare(b.lowerName);
            break;
        case SftpSortCol::size:
            result = threeWay(x.size, y.size);
            break;
        case SftpSortCol::mode:
            result = a.modeLabel.compare(b.modeLabel);
            break;
        case SftpSortCol::modified:
            result = threeWay(modifiedMs(x), modifiedMs(y));
            break;
    }
    return ascending ? result : -result;
}

}  // namespace

SftpLayout sftpLayoutFor(int width) {
    if (width < 560) return SftpLayout::compact;
    if (width < 780) return SftpLayout::medium;
    return SftpLayout::full;
}

int sftpCompare(const SftpEntry& a, const SftpEntry& b, SftpSortCol col, bool ascending) {
    return compareKeyed(keyed(a, col), keyed(b, col), col, ascending);
}

SftpVisible sftpVisibleEntries(const QList<SftpEntry>& entries, bool showHidden, const QString& filter,
                               SftpSortCol sortCol, bool ascending) {
    std::vector<Keyed> kept;
    kept.reserve(static_cast<std::size_t>(entries.size()));
    for (const SftpEntry& e : entries) {
        if (!showHidden && e.isHidden()) continue;
        Keyed k = keyed(e, sortCol);
        if (!filter.isEmpty() && !k.lowerName.contains(filter) && !k.extension.contains(filter)) continue;
        kept.push_back(std::move(k));
    }
    std::sort(kept.begin(), kept.end(), [sortCol, ascending](const Keyed& a, const Keyed& b) {
        // std::sort needs a strict order, so equal entries must give false; <= 0 would break that.
        return compareKeyed(a, b, sortCol, ascending) < 0;
    });
    SftpVisible visible;
    visible.entries.reserve(static_cast<qsizetype>(kept.size()));
    for (const Keyed& k : kept) {
        visible.entries.append(*k.entry);
        // Counted after filtering, so this is the number of directories shown, not of those in the
        // folder.
        if (k.entry->isDir) ++visible.dirCount;
    }
    return visible;
}

SftpSort sftpToggleSort(SftpSort sort, SftpSortCol col) {
    if (sort.col == col) return SftpSort{col, !sort.ascending};
    return SftpSort{col, col == SftpSortCol::name || col == SftpSortCol::ext};
}

QString sftpFormatSize(qint64 bytes) {
    // The unit follows from the byte count: 1536 is below 1048576, so 1536 / 1024 gives "1.5 K",
    // and 1610612736 / 1073741824 gives "1.50 G".
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576) return QStringLiteral("%1 K").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 1);
    if (bytes < 1073741824) return QStringLiteral("%1 M").arg(static_cast<double>(bytes) / 1048576.0, 0, 'f', 1);
    return QStringLiteral("%1 G").arg(static_cast<double>(bytes) / 1073741824.0, 0, 'f', 2);
}

QString sftpFormatTime(const std::optional<QDateTime>& time) {
    if (!time || !time->isValid()) return QStringLiteral("—");
    return time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString sftpModeTooltip(const SftpEntry& entry) {
    if (!entry.mode) return QStringLiteral("权限未知");
    QString text = entry.modeLabel() + QStringLiteral("  (") + entry.octalMode() + QLatin1Char(')');
    if (entry.uid) text += QStringLiteral("  uid=%1").arg(*entry.uid);
    if (entry.gid) text += QStringLiteral(" gid=%1").arg(*entry.gid);
    return text;
}

QString sftpInfoText(bool loading, int visible, int total, int dirCount, bool filtered, bool showHidden) {
    if (loading) return QStringLiteral("加载中…");
    QString text = QString::number(visible) + QStringLiteral(" 项");
    // The total appears whenever a filter is set or hidden files are off, even if the two counts
    // are equal: 5 of 5 still reads "5 项 / 共 5".
    if (filtered || !showHidden) text += QStringLiteral(" / 共 ") + QString::number(total);
    text += QStringLiteral(" · %1 目录 · %2 文件").arg(dirCount).arg(visible - dirCount);
    return text;
}

QStringList sftpCrumbLabels(const QStringList& crumbs) {
    QStringList labels;
    for (const QString& crumb : crumbs) {
        const qsizetype slash = crumb.lastIndexOf(QLatin1Char('/'));
        // For "/var/log" the last slash is at 4, so the tail is "log". Without a slash the index
        // is -1 and the whole crumb is the tail.
        const QString tail = crumb.mid(slash + 1);
        labels.append(crumb == QLatin1String("/") || tail.isEmpty() ? QStringLiteral("/") : tail);
    }
    return labels;
}

}  // namespace virel
