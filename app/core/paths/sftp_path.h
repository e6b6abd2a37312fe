#pragma once

#include <QString>
#include <QStringList>

namespace virel {

// Remote POSIX paths of the SFTP adapter and screen.
//
// normalize works on the path exactly as given: blanks belong to file names, so a path that join built from a
// local file "a " stays ".../a " and never turns into ".../a". Text the user typed into a path field goes
// through normalizeTyped, which trims it first.
class SftpPath {
  public:
    static constexpr qsizetype maxNameLength = 255;

    // Absolute, with "/" separators (a backslash counts as one), without empty segments, "." or a trailing "/";
    // ".." removes the segment before it and never leaves the root. The empty text is "/".
    static QString normalize(const QString& path);
    static QString normalizeTyped(const QString& text);
    // The directory and one file name. Fails with ArgumentError "文件名无效" (no name left),
    // "文件名过长" (over 255 characters), "文件名含非法控制字符" (U+0000 to U+001F) or
    // "文件名不允许包含路径分隔或 . / .." (several segments, "." or "..").
    static QString join(const QString& directory, const QString& name);
    static QString dirname(const QString& path);
    static QString basename(const QString& path);
    // The root and every ancestor down to the path: /srv/www gives "/", "/srv", "/srv/www".
    static QStringList breadcrumbs(const QString& path);
    // The protected system roots and everything below them, except /var/tmp and what it holds.
    static bool isDangerousTarget(const QString& path);

    static const QStringList& protectedRoots();
};

}  // namespace virel
