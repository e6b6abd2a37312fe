#pragma once

#include "app/application/sessions/sftp_file_service.h"

#include <QList>
#include <QString>

#include <optional>

class QDateTime;

namespace virel {

// The file screen's three layouts by width: below 560 compact, below 780 medium, else full.
enum class SftpLayout { compact, medium, full };
SftpLayout sftpLayoutFor(int width);

enum class SftpSortCol { name, ext, size, mode, modified };

// The listing as the screen shows it: hidden entries dropped unless shown, then those whose lower-cased name or
// extension contains the filter (already trimmed and lower-cased; empty keeps all), sorted.
struct SftpVisible {
    QList<SftpEntry> entries;
    int dirCount = 0;
};
SftpVisible sftpVisibleEntries(const QList<SftpEntry>& entries, bool showHidden, const QString& filter,
                               SftpSortCol sortCol, bool ascending);

// Negative, 0 or positive as a sorts before, with or after b. Sorting by name keeps directories first in both
// directions; the other columns mix them.
int sftpCompare(const SftpEntry& a, const SftpEntry& b, SftpSortCol col, bool ascending);

// A heading click: the same column flips the direction; another starts ascending for name and extension and
// descending for size, mode and time.
struct SftpSort {
    SftpSortCol col = SftpSortCol::name;
    bool ascending = true;
};
SftpSort sftpToggleSort(SftpSort sort, SftpSortCol col);

// "1023 B", "1.5 K", "1.0 M", "1.00 G".
QString sftpFormatSize(qint64 bytes);
// "2026-01-05 09:03" in local time, "—" when unknown.
QString sftpFormatTime(const std::optional<QDateTime>& time);
// "-rw-r--r--  (644)  uid=0 gid=0", "权限未知" without a mode.
QString sftpModeTooltip(const SftpEntry& entry);

// The information line after the path: "加载中…", or "12 项 / 共 15 · 3 目录 · 9 文件" (the total only while the
// filter or the hidden-file rule leaves entries out).
QString sftpInfoText(bool loading, int visible, int total, int dirCount, bool filtered, bool showHidden);

// The breadcrumb labels of a path: "/" and then each segment.
QStringList sftpCrumbLabels(const QStringList& crumbs);

}  // namespace virel
