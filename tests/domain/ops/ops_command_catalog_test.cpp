/*
 * Pins the content and the search of the operations command catalogue. Rows are identified by
 * their 1-based place in the catalogue, so the expectations stay short and also prove the order.
 * The tests therefore depend on that order: a row that is inserted, moved or removed shifts the
 * numbers in several tables. The last test checks rules that hold for each row instead of fixed
 * texts.
 */
#include "app/domain/ops/ops_command_catalog.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

namespace virel {
namespace {

// Row numbers (1-based, in catalogue order) of the rows that passed.
std::vector<int> rowNumbers(const QList<OpsCommand>& rows) {
    std::vector<int> numbers;
    const QList<OpsCommand>& all = OpsCommandCatalog::commands();
    // indexOf compares whole rows and gives -1 for one that is not in the catalogue; that becomes
    // 0, a number no expectation holds.
    for (const OpsCommand& row : rows) numbers.push_back(static_cast<int>(all.indexOf(row)) + 1);
    return numbers;
}

// Both ends are included: range(9, 15) gives seven numbers. A last below first gives none.
std::vector<int> range(int first, int last) {
    std::vector<int> numbers;
    for (int i = first; i <= last; ++i) numbers.push_back(i);
    return numbers;
}

// Category and query must both match: NGINX finds row 31 under its own category and nothing under
// 网络. The query is trimmed and ignores case, and it searches descriptions too: "top" finds row 9
// through "CPU 占用 Top". The category must match exactly, so "系统 " with a blank and the empty text
// find nothing.
TEST(OpsCommandCatalog, FilterTable) {
    const struct {
        const char* category;
        const char* query;
        std::vector<int> rows;
    } cases[] = {
        {"全部", "", range(1, 45)},
        {"进程", "", range(9, 15)},
        {"全部", " KILL ", {14, 15}},
        {"进程", "kill", {14, 15}},
        {"进程", "\tKiLl\n", {14, 15}},
        {"磁盘", "KILL", {}},
        {"全部", "top", {9, 10, 11}},
        {"全部", "日志", {28, 29, 30, 31, 32, 35}},
        {"全部", "替换", {14, 15, 29, 35, 41, 45}},
        {"全部", "pid", {14, 15, 41}},
        {"全部", "（替换 pid）", {14, 15, 41}},
        {"全部", "   ", range(1, 45)},
        {"全部", "no such text", {}},
        {"网络", "NGINX", {}},
        {"日志", "NGINX", {31}},
        {"未知", "", {}},
        {"", "", {}},
        {"系统 ", "", {}},
        {"all", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " / " + c.query);
        const QList<OpsCommand> rows =
            OpsCommandCatalog::filter(QString::fromUtf8(c.category), QString::fromUtf8(c.query));
        EXPECT_EQ(rowNumbers(rows), c.rows);
    }
}

TEST(OpsCommandCatalog, CategoriesInOrderWithTheirRowCounts) {
    const QStringList expected{"系统", "进程", "磁盘", "网络", "日志", "容器", "排障"};
    EXPECT_EQ(OpsCommandCatalog::categories(), expected);
    EXPECT_EQ(OpsCommandCatalog::allCategory(), QStringLiteral("全部"));
    // Rows per category, in the order of expected: the first takes rows 1–8, the second 9–15, the
    // third 16–20, and the last ends at 45.
    const int counts[] = {8, 7, 5, 7, 5, 5, 8};
    int first = 1;
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].toStdString());
        const QList<OpsCommand> rows = OpsCommandCatalog::filter(expected[i], QString());
        EXPECT_EQ(rows.size(), counts[i]);
        // Each category is one contiguous run, in the order of the category list.
        EXPECT_EQ(rowNumbers(rows), range(first, first + counts[i] - 1));
        first += counts[i];
    }
    // After the loop first stands one past the last row, so this is the total and shows that no
    // row lies outside the categories.
    EXPECT_EQ(first - 1, 45);
}

TEST(OpsCommandCatalog, RiskRows) {
    std::vector<int> caution;
    std::vector<int> danger;
    const QList<OpsCommand>& all = OpsCommandCatalog::commands();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].risk == OpsRisk::caution) caution.push_back(i + 1);
        if (all[i].risk == OpsRisk::danger) danger.push_back(i + 1);
    }
    // Each risk level is pinned as a full list, so a row that gains or loses its level fails as
    // well as one that moves.
    EXPECT_EQ(caution, (std::vector<int>{14, 41, 42}));
    EXPECT_EQ(danger, (std::vector<int>{15, 45}));
}

TEST(OpsCommandCatalog, TextsByteForByte) {
    const struct {
        int row;
        const char* command;
        const char* description;
    } cases[] = {
        {1, "uname -a", "内核与主机架构"},
        {9, "ps aux --sort=-%cpu | head -n 20", "CPU 占用 Top"},
        {14, "kill -15 PID", "优雅结束进程（替换 PID）"},
        {20, "find / -xdev -type f -size +500M 2>/dev/null | head", "本分区大文件"},
        {25, "curl -I --max-time 5 https://1.1.1.1", "外网连通性探测"},
        {26, "dig +short example.com", "DNS 解析"},
        {27, "traceroute -n 1.1.1.1", "路由路径"},
        {37, "crictl ps -a", "CRI 容器（K8s 节点）"},
        {45, "rm -rf -- TARGET_DIR", "递归删除（替换 TARGET_DIR）"},
    };
    const QList<OpsCommand>& all = OpsCommandCatalog::commands();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Compared as UTF-8 bytes; the row number is 1-based, hence the minus one.
        EXPECT_EQ(all[c.row - 1].command.toUtf8(), QByteArray(c.command));
        EXPECT_EQ(all[c.row - 1].description.toUtf8(), QByteArray(c.description));
    }
}

// Every placeholder in a command is named at the end of its description in full-width brackets, and no command
// can run by itself once it is filled into a terminal.
TEST(OpsCommandCatalog, PlaceholdersAreNamedAndNoCommandHoldsALineEnd) {
    // The word boundaries keep a placeholder from matching inside a longer word, and matching is
    // case-sensitive, so a lower-case "pid" in a command is no placeholder.
    static const QRegularExpression placeholder(QStringLiteral("\\b(PID|SERVICE|CONTAINER|TARGET_DIR)\\b"));
    int withPlaceholder = 0;
    for (const OpsCommand& row : OpsCommandCatalog::commands()) {
        SCOPED_TRACE(row.command.toStdString());
        const QRegularExpressionMatch m = placeholder.match(row.command);
        if (m.hasMatch()) {
            ++withPlaceholder;
            EXPECT_TRUE(row.description.endsWith(QStringLiteral("（替换 ") + m.captured(1) + QStringLiteral("）")));
        } else {
            // The reverse also holds: a description must not ask for a replacement the command has
            // no place for.
            EXPECT_FALSE(row.description.contains(QStringLiteral("（替换")));
        }
        // Codes below 0x20 include line feed, carriage return and tab; a line end is what would
        // make a terminal run the command.
        for (QChar ch : row.command) EXPECT_GE(ch.unicode(), 0x20) << "control character in the command";
        EXPECT_EQ(row.command, row.command.trimmed());
        EXPECT_TRUE(OpsCommandCatalog::categories().contains(row.category));
    }
    // Guards against the pattern matching nothing, which would let the loop pass without checking
    // a single bracket. The six are the rows the query 替换 finds in the filter table.
    EXPECT_EQ(withPlaceholder, 6);
}

}  // namespace
}  // namespace virel
