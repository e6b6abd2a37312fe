/*
 * Holds the command catalogue as a constant table and serves it as Qt values. commands() converts
 * the table once, on its first call, and filter() copies the matching rows out of that shared
 * list. The category labels tie the parts together: they are compared as plain text, so the
 * spelling in the table, in categories() and in the caller's argument has to agree exactly.
 */
#include "app/domain/ops/ops_command_catalog.h"

#include <array>

namespace virel {
namespace {

// Plain pointers to literals let the whole table be constexpr; commands() turns them into
// QStrings.
struct Row {
    const char* category;
    const char* command;
    const char* description;
    OpsRisk risk;
};

constexpr OpsRisk none = OpsRisk::none;
constexpr OpsRisk caution = OpsRisk::caution;
constexpr OpsRisk danger = OpsRisk::danger;

// The probes of the network rows go to a public anycast resolver that also answers HTTPS on its numeric address,
// so they need no name resolution of their own; the lookup example uses the domain reserved for examples.
constexpr std::array<Row, 45> kRows{{
    {"系统", "uname -a", "内核与主机架构", none},
    {"系统", "uptime", "运行时长与负载", none},
    {"系统", "timedatectl", "时区与时钟同步", none},
    {"系统", "hostnamectl", "主机名与 OS 信息", none},
    {"系统", "who -a", "当前登录会话", none},
    {"系统", "last -n 20", "近期登录记录", none},
    {"系统", "systemctl --failed", "失败的 systemd 单元", none},
    {"系统", "systemctl list-timers --all", "定时器状态", none},
    {"进程", "ps aux --sort=-%cpu | head -n 20", "CPU 占用 Top", none},
    {"进程", "ps aux --sort=-%mem | head -n 20", "内存占用 Top", none},
    {"进程", "top -b -n 1 | head -n 30", "瞬时资源快照", none},
    {"进程", "pstree -p", "进程树", none},
    {"进程", "lsof -nP -iTCP -sTCP:LISTEN", "监听端口与进程", none},
    {"进程", "kill -15 PID", "优雅结束进程（替换 PID）", caution},
    {"进程", "kill -9 PID", "强制结束进程（替换 PID）", danger},
    {"磁盘", "df -hT", "文件系统用量", none},
    {"磁盘", "du -xh --max-depth=1 /var | sort -h", "/var 一级目录体积", none},
    {"磁盘", "lsblk -f", "块设备与挂载", none},
    {"磁盘", "iostat -xz 1 3", "磁盘 IO 采样", none},
    {"磁盘", "find / -xdev -type f -size +500M 2>/dev/null | head", "本分区大文件", none},
    {"网络", "ip -br a", "网卡地址一览", none},
    {"网络", "ip route", "路由表", none},
    {"网络", "ss -tulpn", "TCP/UDP 监听", none},
    {"网络", "ss -tan state established", "已建立连接", none},
    {"网络", "curl -I --max-time 5 https://1.1.1.1", "外网连通性探测", none},
    {"网络", "dig +short example.com", "DNS 解析", none},
    {"网络", "traceroute -n 1.1.1.1", "路由路径", none},
    {"日志", "journalctl -xe --no-pager | tail -n 80", "近期系统日志", none},
    {"日志", "journalctl -u SERVICE -n 100 --no-pager", "指定单元日志（替换 SERVICE）", none},
    {"日志", "dmesg -T | tail -n 50", "内核消息", none},
    {"日志", "tail -n 100 /var/log/nginx/error.log", "Nginx 错误日志", none},
    {"日志", "tail -n 100 /var/log/syslog", "syslog 尾部", none},
    {"容器", "docker ps -a", "容器列表", none},
    {"容器", "docker stats --no-stream", "容器资源占用", none},
    {"容器", "docker logs --tail 100 CONTAINER", "容器日志（替换 CONTAINER）", none},
    {"容器", "docker compose ps", "Compose 服务状态", none},
    {"容器", "crictl ps -a", "CRI 容器（K8s 节点）", none},
    {"排障", "free -h", "内存与 swap", none},
    {"排障", "vmstat 1 5", "CPU/IO/内存采样", none},
    {"排障", "sar -u 1 5", "CPU 利用率", none},
    {"排障", "strace -p PID -s 128 -f", "跟踪系统调用（替换 PID）", caution},
    {"排障", "tcpdump -ni any port 80 -c 20", "抓包采样", caution},
    {"排障", "nft list ruleset", "防火墙规则（nft）", none},
    {"排障", "iptables -L -n -v", "防火墙规则（iptables）", none},
    {"排障", "rm -rf -- TARGET_DIR", "递归删除（替换 TARGET_DIR）", danger},
}};

}  // namespace

// filter() recognises this label by its text, so no real category may carry the same name.
QString OpsCommandCatalog::allCategory() { return QStringLiteral("全部"); }

// Written out separately from the table: a row whose category is absent here is still found by
// filter(), but this list would not offer its category.
const QStringList& OpsCommandCatalog::categories() {
    static const QStringList list{
        QStringLiteral("系统"), QStringLiteral("进程"), QStringLiteral("磁盘"), QStringLiteral("网络"),
        QStringLiteral("日志"), QStringLiteral("容器"), QStringLiteral("排障"),
    };
    return list;
}

// The list is built once and lives until the program ends, so callers may keep the reference.
const QList<OpsCommand>& OpsCommandCatalog::commands() {
    static const QList<OpsCommand> list = [] {
        QList<OpsCommand> rows;
        rows.reserve(static_cast<qsizetype>(kRows.size()));
        // The table's size is fixed at 45. One row too many does not compile; one too few leaves a
        // zeroed Row whose null pointers become an entry with empty texts.
        for (const Row& r : kRows) {
            rows.append({QString::fromUtf8(r.category), QString::fromUtf8(r.command), QString::fromUtf8(r.description),
                         r.risk});
        }
        return rows;
    }();
    return list;
}

// For example, filter("进程", " KILL ") searches for "kill" and returns the two kill rows. An
// unknown category gives an empty list.
QList<OpsCommand> OpsCommandCatalog::filter(const QString& category, const QString& query) {
    const QString needle = query.trimmed().toLower();
    const bool anyCategory = category == allCategory();
    QList<OpsCommand> out;
    for (const OpsCommand& row : commands()) {
        if (!anyCategory && row.category != category) continue;
        // A row is dropped only when none of the three fields contains the text. The match is a
        // literal substring, so "%" and "*" are ordinary characters.
        if (!needle.isEmpty() && !row.command.toLower().contains(needle) &&
            !row.description.toLower().contains(needle) && !row.category.toLower().contains(needle)) {
            continue;
        }
        out.append(row);
    }
    return out;
}

}  // namespace virel
