/*
 * Lists, probes and deletes remote files as coroutines: each normalizes its path, hands a job with
 * the blocking libssh calls to the channel and awaits the result. The jobs hold their path by
 * value, because they run later on another thread. A listing takes two steps: the job copies the
 * raw attributes out of libssh, then the coroutine decodes, filters and converts them. Both
 * deletes check the normalized path before sending a request, and the directory delete also lists
 * its target first.
 */
#include "app/data/adapters/ssh/sftp_file_ops.h"

#include "app/core/logging/virel_logger.h"
#include "app/core/paths/sftp_path.h"
#include "app/data/adapters/ssh/ssh_errors.h"

#include <qcoro/qcorofuture.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <vector>

namespace virel {
namespace {

// One directory entry as the server sent it, before it is checked and turned into an SftpEntry.
struct RawEntry {
    QByteArray name;
    // Tells which of the fields below the server really sent; a field whose bit is clear must not
    // be used.
    quint32 flags = 0;
    quint64 size = 0;
    quint32 mtime = 0;
    quint32 permissions = 0;
    quint32 uid = 0;
    quint32 gid = 0;
};

std::vector<RawEntry> readDirectory(SftpChannelState& state, const QString& path) {
    const QByteArray encoded = path.toUtf8();
    sftp_dir dir = sftp_opendir(state.sftp, encoded.constData());
    if (!dir) throw sftpError(state.sftp, QStringLiteral("SFTP list"), path);
    std::vector<RawEntry> entries;
    while (sftp_attributes attrs = sftp_readdir(state.sftp, dir)) {
        RawEntry e;
        // Copies the bytes, since the name is freed together with attrs at the end of this pass.
        e.name = QByteArray(attrs->name ? attrs->name : "");
        e.flags = attrs->flags;
        e.size = attrs->size;
        e.mtime = attrs->mtime;
        e.permissions = attrs->permissions;
        e.uid = attrs->uid;
        e.gid = attrs->gid;
        entries.push_back(std::move(e));
        sftp_attributes_free(attrs);
    }
    // The session's error is read before closing the directory, which may change it.
    std::optional<VirelException> error;
    // sftp_readdir returns null both at the end and on a failure; only the end-of-directory mark
    // tells them apart. Without this check a broken listing would pass for a short one.
    if (!sftp_dir_eof(dir)) error = sftpError(state.sftp, QStringLiteral("SFTP list"), path);
    sftp_closedir(dir);
    if (error) throw *error;
    return entries;
}

// Control characters written as \xNN, so that a hostile name cannot forge log lines.
QString printableName(const QString& name) {
    QString out;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Two digits padded with zero: a newline becomes \x0a, a DEL \x7f.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

// The jobs below run on the connection's thread.
std::function<std::vector<RawEntry>(SftpChannelState&)> listJob(const QString& directory) {
    return [directory](SftpChannelState& state) { return readDirectory(state, directory); };
}

std::function<bool(SftpChannelState&)> statJob(const QString& target) {
    return [target](SftpChannelState& state) {
        const QByteArray encoded = target.toUtf8();
        // sftp_stat follows links, so a link whose target is gone counts as absent.
        sftp_attributes attrs = sftp_stat(state.sftp, encoded.constData());
        if (!attrs) return false;
        sftp_attributes_free(attrs);
        return true;
    };
}

std::function<void(SftpChannelState&)> removeFileJob(const QString& target) {
    return [target](SftpChannelState& state) {
        const QByteArray encoded = target.toUtf8();
        if (sftp_unlink(state.sftp, encoded.constData()) != SSH_OK) {
            throw sftpError(state.sftp, QStringLiteral("SFTP remove"), target);
        }
    };
}

std::function<void(SftpChannelState&)> removeDirJob(const QString& target) {
    return [target](SftpChannelState& state) {
        const QByteArray encoded = target.toUtf8();
        if (sftp_rmdir(state.sftp, encoded.constData()) != SSH_OK) {
            throw sftpError(state.sftp, QStringLiteral("SFTP remove dir"), target);
        }
    };
}

// Expects a normalized path, because the root is recognised by an exact comparison. Throws to
// refuse, so a caller that gets past it may go on.
void assertDeletable(const QString& path) {
    if (path == QLatin1String("/")) {
        throw VirelException(QStringLiteral("禁止删除根目录"), QStringLiteral("delete_root"));
    }
    if (SftpPath::isDangerousTarget(path)) {
        throw VirelException(QStringLiteral("目标路径过于敏感，已阻止删除：") + path,
                             QStringLiteral("delete_sensitive"));
    }
}

}  // namespace

QCoro::Task<QList<SftpEntry>> sftpListDir(std::shared_ptr<SftpChannel> sftp, QString path) {
    const QString directory = SftpPath::normalize(path);
    QFuture<std::vector<RawEntry>> listed = sftp->run(listJob(directory));
    const std::vector<RawEntry> raw = co_await listed;

    QList<SftpEntry> entries;
    entries.reserve(static_cast<qsizetype>(raw.size()));
    for (const RawEntry& r : raw) {
        const QString name = QString::fromUtf8(r.name);
        // Dropped before the checks below, so that these ordinary entries do not fill the log with
        // warnings.
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        // A name that is not UTF-8 would be decoded with U+FFFD in place of its bad bytes, and every later call
        // would address that other name: a delete could remove a file really called so.
        if (name.toUtf8() != r.name) {
            // The raw bytes are logged percent-encoded, which keeps them exact and the line plain
            // ASCII: a byte 0xff shows as %FF.
            logWarn(QStringLiteral("SFTP skipped entry in %1: name is not UTF-8 (%2)")
                        .arg(directory, QString::fromLatin1(r.name.toPercentEncoding())));
            continue;
        }
        SftpEntry entry;
        entry.name = name;
        try {
            // Throwing here sends these names down the same skip-and-log path as an ArgumentError
            // from join.
            if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))) {
                throw ArgumentError(QStringLiteral("文件名不允许包含路径分隔或 . / .."));
            }
            entry.path = SftpPath::join(directory, name);
        } catch (const ArgumentError& e) {
            // One odd name must not hide the rest of the directory.
            logWarn(
                QStringLiteral("SFTP skipped entry in %1: %2 (%3)").arg(directory, e.message(), printableName(name)));
            continue;
        }
        // Without permissions the type is unknown too: mode stays empty and the entry counts as
        // neither directory nor link.
        if (r.flags & SSH_FILEXFER_ATTR_PERMISSIONS) {
            entry.mode = r.permissions;
            entry.isDir = S_ISDIR(r.permissions);
            entry.isLink = S_ISLNK(r.permissions);
        }
        if (r.flags & SSH_FILEXFER_ATTR_SIZE) entry.size = static_cast<qint64>(r.size);
        if (r.flags & SSH_FILEXFER_ATTR_ACMODTIME) {
            // The seconds are widened to 64 bits before the multiplication; 1700000000 * 1000
            // would not fit in 32.
            entry.modified = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(r.mtime) * 1000);
        }
        if (r.flags & SSH_FILEXFER_ATTR_UIDGID) {
            entry.uid = r.uid;
            entry.gid = r.gid;
        }
        entries.append(std::move(entry));
    }
    co_return entries;
}

QCoro::Task<bool> sftpExists(std::shared_ptr<SftpChannel> sftp, QString path) {
    const QString target = SftpPath::normalize(path);
    try {
        QFuture<bool> stat = sftp->run(statJob(target));
        co_return co_await stat;
    } catch (...) {
        // Any failure of the request ends here, so false means "not confirmed" rather than "surely
        // absent". An exception from normalize above still reaches the caller.
        co_return false;
    }
}

QCoro::Task<void> sftpDeleteFile(std::shared_ptr<SftpChannel> sftp, QString path) {
    const QString target = SftpPath::normalize(path);
    assertDeletable(target);
    QFuture<void> removed = sftp->run(removeFileJob(target));
    co_await removed;
    // Reached only when the job succeeded, since co_await rethrows its exception.
    logInfo(QStringLiteral("SFTP removed file ") + target);
}

QCoro::Task<void> sftpDeleteEmptyDir(std::shared_ptr<SftpChannel> sftp, QString path) {
    const QString target = SftpPath::normalize(path);
    assertDeletable(target);
    QCoro::Task<QList<SftpEntry>> listing = sftpListDir(sftp, target);
    // A listing that fails throws here, so nothing is removed unless the directory could be read.
    const QList<SftpEntry> entries = co_await std::move(listing);
    if (!entries.isEmpty()) {
        throw VirelException(QStringLiteral("目录非空，已拒绝删除（共 %1 项）。请先清空后再删。").arg(entries.size()),
                             QStringLiteral("dir_not_empty"));
    }
    // An entry may appear after the listing; rmdir is defined for empty directories only, so the
    // server decides last.
    QFuture<void> removed = sftp->run(removeDirJob(target));
    co_await removed;
    logInfo(QStringLiteral("SFTP removed empty dir ") + target);
}

}  // namespace virel
