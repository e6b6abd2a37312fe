#pragma once

#include "app/application/sessions/sftp_session_handle.h"
#include "app/core/di/provider_container.h"
#include "app/data/adapters/ssh/sftp_entry.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

class SshSftpAdapter;

// The file screen's door to the remote side of an SFTP session: the adapter's file operations over the
// session's channel. Every call takes the handle as the screen reads it at that moment; without one it fails
// with the state error "SFTP 会话句柄无效".
class SftpFileService {
  public:
    explicit SftpFileService(QFuture<std::shared_ptr<SshSftpAdapter>> adapter);

    // The adapter itself, for the transfers a screen hands to its session's queue.
    QCoro::Task<std::shared_ptr<SshSftpAdapter>> adapter() const;

    QCoro::Task<QList<SftpEntry>> list(std::shared_ptr<SftpSessionHandle> handle, QString path) const;
    QCoro::Task<bool> exists(std::shared_ptr<SftpSessionHandle> handle, QString path) const;
    QCoro::Task<void> deleteFile(std::shared_ptr<SftpSessionHandle> handle, QString path) const;
    QCoro::Task<void> deleteEmptyDir(std::shared_ptr<SftpSessionHandle> handle, QString path) const;

  private:
    QFuture<std::shared_ptr<SshSftpAdapter>> adapter_;
};

// Over the program's one SSH adapter (sshAdapterProvider).
extern Provider<std::shared_ptr<SftpFileService>> sftpFileServiceProvider;

}  // namespace virel
