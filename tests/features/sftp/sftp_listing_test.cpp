/*
 * Checks the functions behind the SFTP list without a session: the layout for a width, the texts
 * for sizes, times and modes, the information line, filtering, sorting and breadcrumb labels.
 * Entries are built in memory by two helpers, passed through sftpVisibleEntries, which filters and
 * sorts in one call, and reduced to their names so that the order can be compared with a plain
 * list. The tests share no state and can run in any order.
 */
#include "app/features/sftp/sftp_listing.h"
#include "app/core/paths/sftp_path.h"

#include <QDateTime>
#include <QSet>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// The default mode is a regular file with rw-r--r--, written in octal. Passing nullopt gives an
// entry whose mode is unknown.
SftpEntry file(const QString& name, qint64 size = 0, std::optional<quint32> mode = 0100644) {
    SftpEntry e;
    e.name = name;
    e.path = QStringLiteral("/srv/") + name;
    e.size = size;
    e.mode = mode;
    return e;
}

// isDir is set by hand, as file() does not derive it from the mode. The size of 4096 matters when
// sorting by size: it falls between the test's 5000 and 10 byte files.
SftpEntry dir(const QString& name) {
    SftpEntry e = file(name, 4096, 040755);
    e.isDir = true;
    return e;
}

QStringList names(const QList<SftpEntry>& entries) {
    QStringList list;
    for (const SftpEntry& e : entries) list.append(e.name);
    return list;
}

TEST(SftpListingTest, LayoutsChangeAt560And780) {
    // Each limit is tested from both sides: 559 and 779 still belong to the narrower layout, 560
    // and 780 to the wider one.
    const std::vector<std::pair<int, SftpLayout>> cases{{0, SftpLayout::compact},  {559, SftpLayout::compact},
                                                        {560, SftpLayout::medium}, {779, SftpLayout::medium},
                                                        {780, SftpLayout::full},   {4000, SftpLayout::full}};
    for (const auto& [width, layout] : cases) EXPECT_EQ(sftpLayoutFor(width), layout) << width;
}

TEST(SftpListingTest, SizesTimesAndModesAreWrittenAsTheListShowsThem) {
    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of a
    // mebibyte, so it stays in K and rounds up to 1024.0. G has two decimals, the smaller units
    // one or none.
    const std::vector<std::pair<qint64, QString>> sizes{{0, "0 B"},
                                                        {1023, "1023 B"},
                                                        {1024, "1.0 K"},
                                                        {1536, "1.5 K"},
                                                        {1048575, "1024.0 K"},
                                                        {1048576, "1.0 M"},
                                                        {1073741823, "1024.0 M"},
                                                        {1073741824, "1.00 G"},
                                                        {5368709120, "5.00 G"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(sftpFormatSize(bytes), text) << bytes;

    EXPECT_EQ(sftpFormatTime(std::nullopt), QStringLiteral("—"));
    // Made in local time, so the expected text is the same in every time zone. With 59 seconds,
    // rounding instead of cutting off would show 09:04.
    const QDateTime t(QDate(2026, 1, 5), QTime(9, 3, 59), Qt::LocalTime);
    EXPECT_EQ(sftpFormatTime(t), QStringLiteral("2026-01-05 09:03")) << "seconds are not shown";

    SftpEntry e = file(QStringLiteral("a"), 1, 0100640);
    e.uid = 0;
    e.gid = 33;
    EXPECT_EQ(sftpModeTooltip(e), QStringLiteral("-rw-r-----  (640)  uid=0 gid=33"));
    // Each id is written only when it is known, so a missing uid leaves the gid in place.
    e.uid.reset();
    EXPECT_EQ(sftpModeTooltip(e), QStringLiteral("-rw-r-----  (640) gid=33"));
    EXPECT_EQ(sftpModeTooltip(file(QStringLiteral("b"), 1, std::nullopt)), QStringLiteral("权限未知"));
}

TEST(SftpListingTest, TheInformationLineShowsTheTotalOnlyWhenEntriesAreLeftOut) {
    // While loading, the counts are ignored.
    EXPECT_EQ(sftpInfoText(true, 3, 3, 1, false, true), QStringLiteral("加载中…"));
    // Files are the shown entries less the folders: 12 − 3 = 9. The 15 is the total before entries
    // were left out.
    EXPECT_EQ(sftpInfoText(false, 12, 15, 3, false, false), QStringLiteral("12 项 / 共 15 · 3 目录 · 9 文件"));
    EXPECT_EQ(sftpInfoText(false, 15, 15, 3, false, true), QStringLiteral("15 项 · 3 目录 · 12 文件"));
    EXPECT_EQ(sftpInfoText(false, 2, 15, 0, true, true), QStringLiteral("2 项 / 共 15 · 0 目录 · 2 文件"));
}

TEST(SftpListingTest, HiddenEntriesAndTheFilterNarrowTheList) {
    // "log" matches inside a name and in either case: syslog, X.LOG and catalog.txt. Only .bashrc
    // is hidden, so leaving hidden entries out gives 4 of the 5.
    const QList<SftpEntry> entries{file(QStringLiteral("syslog")), file(QStringLiteral("X.LOG")),
                                   file(QStringLiteral("messages")), file(QStringLiteral(".bashrc")),
                                   file(QStringLiteral("catalog.txt"))};
    EXPECT_EQ(names(sftpVisibleEntries(entries, true, QStringLiteral("log"), SftpSortCol::name, true).entries),
              (QStringList{"catalog.txt", "syslog", "X.LOG"}));
    EXPECT_EQ(names(sftpVisibleEntries(entries, true, QStringLiteral("txt"), SftpSortCol::name, true).entries),
              (QStringList{"catalog.txt"}))
        << "by extension too";
    EXPECT_EQ(sftpVisibleEntries(entries, false, QString(), SftpSortCol::name, true).entries.size(), 4);
    EXPECT_EQ(sftpVisibleEntries(entries, true, QString(), SftpSortCol::name, true).entries.size(), 5);
}

TEST(SftpListingTest, SortingKeepsFoldersFirstOnlyByName) {
    const QList<SftpEntry> entries{file(QStringLiteral("b.txt"), 10), dir(QStringLiteral("zeta")),
                                   file(QStringLiteral("A.bin"), 5000), dir(QStringLiteral("alpha")),
                                   file(QStringLiteral("c.gz"), 1)};
    // No filter, and hidden entries included, so only the order can differ between calls.
    auto sorted = [&](SftpSort s) {
        return names(sftpVisibleEntries(entries, true, QString(), s.col, s.ascending).entries);
    };
    EXPECT_EQ(sorted({SftpSortCol::name, true}), (QStringList{"alpha", "zeta", "A.bin", "b.txt", "c.gz"}));
    // Descending reverses the folders among themselves and the files among themselves, but not the
    // two groups. Case is ignored, or A.bin and b.txt would be placed by their capitals.
    EXPECT_EQ(sorted({SftpSortCol::name, false}), (QStringList{"zeta", "alpha", "c.gz", "b.txt", "A.bin"}))
        << "folders first in both directions";
    // The first click on size sorts the largest first; the second turns to ascending. Folders mix in.
    SftpSort bySize = sftpToggleSort({SftpSortCol::name, true}, SftpSortCol::size);
    EXPECT_FALSE(bySize.ascending);
    const QStringList largestFirst = sorted(bySize);
    EXPECT_EQ(largestFirst.first(), QStringLiteral("A.bin"));
    // Both folders have 4096 bytes, so they come second and third, but their order is left open;
    // hence a set.
    EXPECT_EQ(QSet<QString>(largestFirst.begin() + 1, largestFirst.begin() + 3), (QSet<QString>{"zeta", "alpha"}));
    EXPECT_EQ(largestFirst.mid(3), (QStringList{"b.txt", "c.gz"}));
    bySize = sftpToggleSort(bySize, SftpSortCol::size);
    EXPECT_TRUE(bySize.ascending);
    EXPECT_EQ(sorted(bySize).first(), QStringLiteral("c.gz"));
    // A new column starts in its own direction, whatever the last one had: ext ascending, modified
    // and mode descending. Only a second click on the same column flips it.
    EXPECT_EQ(sftpToggleSort(bySize, SftpSortCol::ext).ascending, true);
    EXPECT_EQ(sftpToggleSort(bySize, SftpSortCol::modified).ascending, false);
    EXPECT_EQ(sftpToggleSort(bySize, SftpSortCol::mode).ascending, false);
    EXPECT_EQ(sorted({SftpSortCol::ext, true}).mid(2), (QStringList{"A.bin", "c.gz", "b.txt"}))
        << "folders and names without an extension first, then by extension";
    // Descending is asked for, and the folder still comes before the file although its name sorts
    // after it.
    EXPECT_LT(sftpCompare(dir(QStringLiteral("z")), file(QStringLiteral("a")), SftpSortCol::name, false), 0);
}

TEST(SftpListingTest, BreadcrumbsAreLabelledByTheirLastSegment) {
    const QStringList crumbs = SftpPath::breadcrumbs(QStringLiteral("/var/log"));
    EXPECT_EQ(crumbs, (QStringList{"/", "/var", "/var/log"}));
    // The root has no last segment, so its label stays "/".
    EXPECT_EQ(sftpCrumbLabels(crumbs), (QStringList{"/", "var", "log"}));
    EXPECT_EQ(sftpCrumbLabels(SftpPath::breadcrumbs(QStringLiteral("/"))), QStringList{"/"});
}

}  // namespace
}  // namespace virel::test
