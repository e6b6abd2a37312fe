/*
 * Maps an entry to an icon from the compiled-in resources and to a colour. Both mappings test for
 * a link first, then for a directory, and only then look the extension up in fixed sets, with a
 * plain fallback at the end. Every icon is made through sftpIcon(), which sees to it that the
 * resources are registered before a path into them is used.
 */
#include "app/features/sftp/sftp_icons.h"

#include <QSet>
#include <QtGlobal>

// The icons are compiled into this static library, whose resource initialiser the linker drops unless something
// calls it; Q_INIT_RESOURCE has to be used outside any namespace.
static void initSftpIcons() { Q_INIT_RESOURCE(sftp_icons); }

namespace virel {
namespace {

void ensureSftpIcons() {
    // A function-local static is initialised once, so the resources are registered at the first
    // icon and later calls cost only a check.
    static const bool done = (initSftpIcons(), true);
    (void)done;
}

using Names = QSet<QString>;

// Kotlin is the one source-code extension beyond the common ones.
const Names& textExtensions() {
    // The lookup is an exact match against lower-case names without a dot, so extension() has to
    // give that form. No extension stands in two of these icon sets, so the order in which they
    // are tested does not matter.
    static const Names names{"txt", "md", "log", "conf", "cfg", "ini", "yml", "yaml", "json", "xml", "csv"};
    return names;
}
const Names& codeExtensions() {
    static const Names names{"sh", "bash", "py", "js", "ts", "go", "rs", "java", "c", "h", "cpp", "kt"};
    return names;
}
const Names& archiveExtensions() {
    static const Names names{"zip", "gz", "tgz", "tar", "bz2", "xz", "7z", "rar"};
    return names;
}
const Names& imageExtensions() {
    static const Names names{"png", "jpg", "jpeg", "gif", "webp", "svg", "ico"};
    return names;
}
const Names& keyExtensions() {
    static const Names names{"pem", "key", "crt", "cer"};
    return names;
}
const Names& databaseExtensions() {
    static const Names names{"sql", "db", "sqlite"};
    return names;
}

}  // namespace

design::VirelIcon sftpIcon(const QString& name) {
    ensureSftpIcons();
    return design::VirelIcon(QStringLiteral(":/virel_sftp/icons/%1.svg").arg(name));
}

design::VirelIcon sftpEntryIcon(const SftpEntry& entry) {
    // This comes before the directory test, so an entry that has both flags shows as a link.
    if (entry.isLink) return sftpIcon(QStringLiteral("link"));
    if (entry.isDir) return sftpIcon(QStringLiteral("folder"));
    const QString ext = entry.extension();
    if (textExtensions().contains(ext)) return sftpIcon(QStringLiteral("text_file"));
    if (codeExtensions().contains(ext)) return sftpIcon(QStringLiteral("code_file"));
    if (archiveExtensions().contains(ext)) return sftpIcon(QStringLiteral("archive"));
    if (imageExtensions().contains(ext)) return sftpIcon(QStringLiteral("image"));
    if (keyExtensions().contains(ext)) return sftpIcon(QStringLiteral("key"));
    if (databaseExtensions().contains(ext)) return sftpIcon(QStringLiteral("database"));
    return sftpIcon(QStringLiteral("file"));
}

design::VirelColor sftpEntryIconColor(const SftpEntry& entry) {
    using design::VirelColorRole;
    if (entry.isLink) return VirelColorRole::amber;
    if (entry.isDir) return VirelColorRole::accent;
    // These sets are narrower than the icon sets: "rar" gets the archive icon but falls through to
    // the secondary text colour, as does "bash" with its code icon.
    static const Names green{"sh", "py", "js", "ts", "kt"};
    static const Names gold{"zip", "gz", "tar", "tgz"};
    static const Names red{"pem", "key", "crt"};
    const QString ext = entry.extension();
    // Green and gold are fixed colours, the same under any palette, while the roles follow the
    // palette in use.
    if (green.contains(ext)) return QColor::fromRgba(0xFF7DCEA0);
    if (gold.contains(ext)) return QColor::fromRgba(0xFFE8B86D);
    if (red.contains(ext)) return VirelColorRole::danger;
    return VirelColorRole::textSecondary;
}

}  // namespace virel
