/*
 * Wraps the POSIX file calls so that short transfers and interrupted calls are carried through and
 * other errors become a StateError. New content goes through openForReplace, writeAll and syncFd;
 * a replacement adds the rename and the flush of the folder, in that order. ReplacementFile holds
 * the descriptor between appends, and fd_ is -1 once commit has closed it. secureDelete is the
 * exception in reporting: it catches its own failures, logs them and goes on to the unlink.
 */
#include "app/data/database/private_files.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "virel_crypto/src/secure_random.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace virel::privatefiles {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirMode = 0700;
// How much a replacement writes before it asks the disk to start on it.
constexpr std::size_t kWritebackStep = 8 * 1024 * 1024;

// The result is a temporary that lives until the end of the full expression: its constData may go
// straight into a system call, but a name used more than once must be kept in a variable, as
// secureDelete does.
QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Takes the error number as an argument because clean-up before the call, such as close, may
// change errno.
[[noreturn]] void fail(const char* what, const QString& path, int error) {
    throw StateError(QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, reason(error)));
}

// Closes on scope exit; close errors after a successful fsync lose nothing.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor number twice, the second time perhaps on a file
    // opened since.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

void writeAll(int fd, crypto::ByteView bytes, const QString& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Linux moves a little under 2 GiB in one call, so larger requests come back short anyway.
        // With 1 GiB steps, 2.5 GiB takes at least three writes: 1, 1 and 0.5 GiB. A short write
        // just advances done by what was accepted.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        const ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

void syncFd(int fd, const QString& path) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) fail("cannot flush", path, errno);
    }
}

// A file's own fsync does not cover its name: a new or renamed entry is durable only when the
// folder holding it is flushed too.
void syncFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    Fd fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) fail("cannot open folder", folder, errno);
    syncFd(fd.get(), folder);
}

// Writes into fd from its current position; the caller owns fd.
void writeParts(int fd, std::initializer_list<crypto::ByteView> parts, const QString& path) {
    for (const auto& part : parts) writeAll(fd, part, path);
    syncFd(fd, path);
}

int openForReplace(const QString& path) {
    // O_NOFOLLOW makes the open fail when path itself is a symbolic link, so the link's target is
    // neither truncated nor written.
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (fd < 0) fail("cannot create", path, errno);
    // O_CREAT's mode is not applied to a file that already existed.
    if (::fchmod(fd, kFileMode) != 0) {
        // Kept before close, which may overwrite errno.
        const int e = errno;
        ::close(fd);
        fail("cannot set permissions of", path, e);
    }
    return fd;
}

template <typename Buffer>
Buffer readInto(const QString& path, auto allocate) {
    Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail("cannot open", path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail("cannot read size of", path, errno);
    // The size is fixed here: bytes added to the file later are not read, and an early end of file
    // is an error rather than a buffer with a zero-filled tail.
    Buffer buffer = allocate(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t chunk = std::min<std::size_t>(buffer.size() - done, 1u << 30);
        const ssize_t n = ::read(fd.get(), buffer.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", path, errno);
        }
        if (n == 0) throw StateError(QStringLiteral("file shrank while it was read: ") + path);
        done += static_cast<std::size_t>(n);
    }
    return buffer;
}

}  // namespace

bool exists(const QString& path) {
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link counts as existing even when its target
    // is gone.
    return ::lstat(native(path).constData(), &st) == 0;
}

void ensurePrivateDir(const QString& path) {
    if (!QDir(path).exists() && !QDir().mkpath(path)) {
        throw StateError(QStringLiteral("cannot create folder ") + path);
    }
    // Also runs for a folder that was already there; parents made by mkpath keep their default
    // permissions.
    if (::chmod(native(path).constData(), kDirMode) != 0) fail("cannot set permissions of", path, errno);
}

void restrictToOwner(const QString& path) {
    struct stat st {};
    // A file that is not there is left alone without an error.
    if (::stat(native(path).constData(), &st) != 0) return;
    if ((st.st_mode & 077) == 0) return;
    // Only takes bits away: 0644 becomes 0600 and 0755 becomes 0700, while 0400 has already
    // returned above.
    if (::chmod(native(path).constData(), st.st_mode & 0700) != 0) fail("cannot set permissions of", path, errno);
}

PlainBuffer readAll(const QString& path) {
    return readInto<PlainBuffer>(path, [](std::size_t n) { return PlainBuffer(n); });
}

void writeDurably(const QString& path, std::initializer_list<crypto::ByteView> parts) {
    Fd fd(openForReplace(path));
    writeParts(fd.get(), parts, path);
    // release empties the Fd first, so its destructor does not close the number again; closing
    // here lets an error be reported.
    if (::close(fd.release()) != 0) fail("cannot close", path, errno);
    syncFolderOf(path);
}

void replaceDurably(const QString& target, const QString& tmp, std::initializer_list<crypto::ByteView> parts) {
    ReplacementFile file(target, tmp);
    for (const auto& part : parts) file.append(part);
    file.commit();
}

// fd_ is declared after tmp_, so the path is in place when it is opened. tmp is created or emptied
// at once, target is not touched.
ReplacementFile::ReplacementFile(QString target, QString tmp)
    : target_(std::move(target)), tmp_(std::move(tmp)), fd_(openForReplace(tmp_)) {}

ReplacementFile::~ReplacementFile() {
    // Closes only: without commit, tmp stays on the disk until it is removed or a later
    // replacement truncates it.
    if (fd_ >= 0) ::close(fd_);
}

void ReplacementFile::append(crypto::ByteView bytes) {
    if (fd_ < 0) throw StateError(QStringLiteral("the replacement is closed: ") + tmp_);
    writeAll(fd_, bytes, tmp_);
    written_ += bytes.size();
    // The disk starts on what is written while the rest is still being produced, so the flush in commit has
    // little left to wait for. Only a head start: commit's fsync is what makes the content durable.
    if (written_ - flushedTo_ >= kWritebackStep) {
        ::sync_file_range(fd_, static_cast<off_t>(flushedTo_), static_cast<off_t>(written_ - flushedTo_),
                          SYNC_FILE_RANGE_WRITE);
        // Counts from the last request: with pieces of 3 MiB the first one goes out at 9 MiB, the
        // next at 18 MiB.
        flushedTo_ = written_;
    }
}

void ReplacementFile::commit() {
    if (fd_ < 0) throw StateError(QStringLiteral("the replacement is closed: ") + tmp_);
    // The content must be on the disk before the rename, or a power cut could leave target naming
    // a file whose data never arrived.
    syncFd(fd_, tmp_);
    // fd_ is -1 even if close fails, so neither the destructor nor a second commit uses the old
    // number.
    if (::close(std::exchange(fd_, -1)) != 0) fail("cannot close", tmp_, errno);
    // tmp and target must be on the same file system, since rename does not cross from one to
    // another.
    if (::rename(native(tmp_).constData(), native(target_).constData()) != 0) {
        fail("cannot rename over", target_, errno);
    }
    // If this throws, target already has the new content; only its survival of a crash is
    // unconfirmed.
    syncFolderOf(target_);
}

bool secureDelete(const QString& path) {
    const QByteArray name = native(path);
    bool overwritten = true;
    QString problem;
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        // ELOOP: a link; it is removed below without touching what it points to.
        if (errno != ELOOP) {
            overwritten = false;
            problem = reason(errno);
        }
    } else {
        // Errors are caught here so that the descriptor is closed and the unlink still tried.
        try {
            struct stat st {};
            if (::fstat(fd, &st) != 0) fail("cannot read size of", path, errno);
            const auto length = static_cast<std::size_t>(st.st_size);
            if (length > 0) {
                const crypto::Bytes noise = crypto::randomBytes(std::min(length, kOverwriteChunk));
                std::size_t done = 0;
                while (done < length) {
                    // The same noise is written again at each offset: a file of 10 MiB gets 4, 4
                    // and 2 MiB.
                    const std::size_t chunk = std::min(length - done, noise.size());
                    const ssize_t n = ::pwrite(fd, noise.data(), chunk, static_cast<off_t>(done));
                    if (n < 0) {
                        if (errno == EINTR) continue;
                        fail("cannot overwrite", path, errno);
                    }
                    done += static_cast<std::size_t>(n);
                }
                syncFd(fd, path);
            }
        } catch (const std::exception& e) {
            overwritten = false;
            problem = errorText(e);
        }
        ::close(fd);
    }
    // A name that has already vanished counts as removed; any other error gets one more attempt.
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        const int e = errno;
        if (::unlink(name.constData()) != 0 && errno != ENOENT) {
            logWarn(QStringLiteral("secure delete could not remove %1: %2").arg(path, reason(e)));
            return false;
        }
    }
    if (!overwritten) {
        logWarn(QStringLiteral("secure delete removed %1 without overwriting it: %2").arg(path, problem));
        return false;
    }
    return true;
}

}  // namespace virel::privatefiles
