#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

namespace virel {

// The local file steps of SFTP transfers. Every call may block on the disk: the transfer queue makes them on
// its own worker thread, never on the UI thread. Failures throw VirelException(local_io) with the system's text.
class SftpLocalFiles {
  public:
    virtual ~SftpLocalFiles() = default;

    // Something is at the path: a file, a folder, or a link, also one that points nowhere.
    virtual bool exists(const QString& path) = 0;
    // The local file to upload, open for reading.
    virtual std::unique_ptr<QIODevice> openForReading(const QString& path) = 0;
    // A new empty file in the folder, open for writing, whose name no other file has; its path goes to tempPath.
    virtual std::unique_ptr<QIODevice> createTemporary(const QString& folder, QString& tempPath) = 0;
    // Writes out what the device still buffers and closes it.
    virtual void flushAndClose(QIODevice& device) = 0;
    // Puts the file at from in place of whatever is at to: a file there is replaced whole, and so is a link,
    // never the file it points to.
    virtual void replace(const QString& from, const QString& to) = 0;
    // Removes the file (or link) at the path; nothing there is no error.
    virtual void remove(const QString& path) = 0;
};

// The local file system.
std::shared_ptr<SftpLocalFiles> diskLocalFiles();

}  // namespace virel
