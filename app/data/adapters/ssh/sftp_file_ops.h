#pragma once

#include "app/data/adapters/ssh/sftp_channel.h"
#include "app/data/adapters/ssh/sftp_entry.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

// The file operations of the SFTP screen over an open channel. They run on the UI thread; the channel's
// requests run on its connection's thread.

// The directory's entries in the server's order, without ".", ".." and names that cannot be a single file
// name (a separator, a control character, too long) or are not UTF-8, which are skipped and logged. "" lists "/".
QCoro::Task<QList<SftpEntry>> sftpListDir(std::shared_ptr<SftpChannel> sftp, QString path);
QCoro::Task<bool> sftpExists(std::shared_ptr<SftpChannel> sftp, QString path);
// Never "/" or a protected system path; a directory only when it is empty. Nothing is deleted recursively.
QCoro::Task<void> sftpDeleteFile(std::shared_ptr<SftpChannel> sftp, QString path);
QCoro::Task<void> sftpDeleteEmptyDir(std::shared_ptr<SftpChannel> sftp, QString path);

}  // namespace virel
