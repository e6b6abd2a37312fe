/*
 * Works on remote paths purely as text, without asking a server. The methods that take a path send
 * it through normalize first, so they can count on a leading slash, single separators and no
 * trailing slash except in the root itself. join also checks the file name before it appends it,
 * and isDangerousTarget compares the normalized path with the protected roots.
 */
#include "app/core/paths/sftp_path.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/text/char_count.h"

#include <algorithm>

namespace virel {

const QStringList& SftpPath::protectedRoots() {
    static const QStringList roots = {
        QStringLiteral("/"),     QStringLiteral("/bin"),  QStringLiteral("/boot"),  QStringLiteral("/dev"),
        QStringLiteral("/etc"),  QStringLiteral("/lib"),  QStringLiteral("/lib64"), QStringLiteral("/proc"),
        QStringLiteral("/root"), QStringLiteral("/sbin"), QStringLiteral("/sys"),   QStringLiteral("/usr"),
        QStringLiteral("/var"),
    };
    return roots;
}

QString SftpPath::normalize(const QString& path) {
    QString p = path;
    p.replace(u'\\', u'/');
    QStringList kept;
    for (const QString& segment : p.split(u'/')) {
        if (segment.isEmpty() || segment == u".") continue;
        if (segment == u"..") {
            // "/a/./b//../c" keeps a and c and gives "/a/c". With nothing kept yet there is
            // nothing to remove, so "/../x" gives "/x".
            if (!kept.isEmpty()) kept.removeLast();
            continue;
        }
        kept.append(segment);
    }
    return u'/' + kept.join(u'/');
}

QString SftpPath::normalizeTyped(const QString& text) { return normalize(text.trimmed()); }

QString SftpPath::join(const QString& directory, const QString& name) {
    const QString dir = normalize(directory);
    QString n = name;
    n.replace(u'\\', u'/');
    // Empty parts are skipped, so "/a.txt" and "a.txt/" both count as the one name "a.txt", while
    // "a/b" has two pieces and is refused.
    const QStringList pieces = n.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) throw ArgumentError(QStringLiteral("文件名无效"));
    if (pieces.size() != 1 || pieces[0] == u"." || pieces[0] == u"..") {
        throw ArgumentError(QStringLiteral("文件名不允许包含路径分隔或 . / .."));
    }
    const QString& piece = pieces[0];
    if (charCount(piece) > maxNameLength) throw ArgumentError(QStringLiteral("文件名过长"));
    if (std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.unicode() <= 0x1f; })) {
        throw ArgumentError(QStringLiteral("文件名含非法控制字符"));
    }
    return dir == u"/" ? u'/' + piece : dir + u'/' + piece;
}

QString SftpPath::dirname(const QString& path) {
    const QString p = normalize(path);
    if (p == u"/") return p;
    const qsizetype slash = p.lastIndexOf(u'/');
    // A slash at position 0 means the parent is the root: "/srv" gives "/", "/srv/www" gives
    // "/srv".
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

QString SftpPath::basename(const QString& path) {
    const QString p = normalize(path);
    if (p == u"/") return p;
    return p.mid(p.lastIndexOf(u'/') + 1);
}

QStringList SftpPath::breadcrumbs(const QString& path) {
    const QString p = normalize(path);
    QStringList out{QStringLiteral("/")};
    if (p == u"/") return out;
    QString at;
    for (const QString& segment : p.mid(1).split(u'/')) {
        at += u'/' + segment;
        out.append(at);
    }
    return out;
}

bool SftpPath::isDangerousTarget(const QString& path) {
    const QString p = normalize(path);
    const QStringList& roots = protectedRoots();
    if (roots.contains(p)) return true;
    for (const QString& root : roots) {
        // "/" is skipped because every normalized path lies below it. The added slash keeps /lib
        // from matching /lib64 or /library.
        if (root == u"/" || !p.startsWith(root + u'/')) continue;
        if (root != u"/var") return true;
        // /var/tmp and /var/tmp/a give false, but /var/log and /var/tmpfiles give true.
        return !(p == u"/var/tmp" || p.startsWith(QStringLiteral("/var/tmp/")));
    }
    return false;
}

}  // namespace virel
