/*
 * Compares two cleaned absolute paths as text to tell whether one is the other or lies below it.
 */
#include "app/core/paths/path_safety.h"

#include <QDir>

namespace virel {

namespace {

QString absoluteClean(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

}  // namespace

bool PathSafety::isWithin(const QString& root, const QString& candidate) {
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    QString r = absoluteClean(root);
    const QString c = absoluteClean(candidate);
    if (r.compare(c, cs) == 0) return true;
    // The slash keeps /dl from matching /dlx; a root of "/" already ends with one and must not
    // become "//".
    if (!r.endsWith(u'/')) r += u'/';
    return c.startsWith(r, cs);
}

}  // namespace virel
