#pragma once

#include "app/core/async/cancel_source.h"
#include "app/data/adapters/ssh/decrypted_secret.h"
#include "app/data/adapters/ssh/sftp_byte_streams.h"
#include "app/data/adapters/ssh/sftp_channel.h"
#include "app/data/adapters/ssh/sftp_entry.h"
#include "app/data/adapters/ssh/sftp_file_ops.h"
#include "app/data/adapters/ssh/sftp_transfer_task.h"
#include "app/data/adapters/ssh/sftp_transfers.h"
#include "app/data/adapters/ssh/ssh_connection_result.h"
#include "app/data/adapters/ssh/ssh_handshake.h"
#include "app/data/adapters/ssh/ssh_shell.h"
#include "app/domain/ports/credential_repository.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace virel {

// The program's one door to SSH servers: authenticated connections with trust-on-first-use host keys, the
// interactive shell, and the SFTP operations of the file screen (sftp_file_ops.h, sftp_transfers.h). Holds
// nothing but the store of trusted host keys; every SFTP operation takes the channel it works on. All operations run on
// the UI thread; the blocking client work of each connection runs on that connection's own thread.
class SshSftpAdapter {
  public:
    // Files over this size are neither downloaded nor uploaded.
    static constexpr qint64 maxTransferBytes = kMaxSftpTransferBytes;

    // waitLimit bounds every blocking wait of a connection on its server (tests shorten it).
    explicit SshSftpAdapter(std::shared_ptr<CredentialRepository> hostKeys,
                            std::chrono::milliseconds waitLimit = kSshWaitLimit);

    // Connects and authenticates. A key seen for the first time is stored once the connection succeeded; a key
    // other than the trusted one fails with HostKeyChangedException. With replaceHostKey the user has agreed to
    // trust approvedFingerprint (the one the exception showed them) instead: only a server that shows exactly
    // that key is accepted, and the trusted key is replaced only after the connection succeeded.
    // When abandoned is raised before the connect completes (the vault locked, the tab closed), the connection
    // is closed and the connect fails with code cancelled, so no authenticated connection is left unowned.
    QCoro::Task<SshConnectionResult> connect(QString host, int port, bool replaceHostKey, DecryptedSecret secret,
                                             QString username, QString approvedFingerprint = {},
                                             std::shared_ptr<CancelSource> abandoned = {});

    // The interactive shell: pseudo-terminal "xterm-256color", 120 columns by 40 rows.
    QCoro::Task<std::unique_ptr<SshShell>> openShell(std::shared_ptr<SshClient> client);

    // The directory's entries in the server's order, without ".", ".." and names that cannot be a single file
    // name (a separator, a control character, too long) or are not UTF-8, which are skipped and logged. "" lists
    // "/".
    QCoro::Task<QList<SftpEntry>> listDir(std::shared_ptr<SftpChannel> sftp, QString path) {
        return sftpListDir(std::move(sftp), std::move(path));
    }
    QCoro::Task<bool> exists(std::shared_ptr<SftpChannel> sftp, QString path) {
        return sftpExists(std::move(sftp), std::move(path));
    }
    // Never "/" or a protected system path; a directory only when it is empty. Nothing is deleted recursively.
    QCoro::Task<void> deleteFile(std::shared_ptr<SftpChannel> sftp, QString path) {
        return sftpDeleteFile(std::move(sftp), std::move(path));
    }
    QCoro::Task<void> deleteEmptyDir(std::shared_ptr<SftpChannel> sftp, QString path) {
        return sftpDeleteEmptyDir(std::move(sftp), std::move(path));
    }

    // See sftp_transfers.h: the sink and the source run on a file thread of the transfer.
    QCoro::Task<void> download(std::shared_ptr<SftpChannel> sftp, QString remotePath, SftpByteSink sink,
                               std::function<void()> onProgress, std::shared_ptr<SftpTransferTask> task) {
        return sftpDownload(std::move(sftp), std::move(remotePath), std::move(sink), std::move(onProgress),
                            std::move(task));
    }
    QCoro::Task<void> upload(std::shared_ptr<SftpChannel> sftp, QString remotePath, SftpByteSource source,
                             std::function<void()> onProgress, std::shared_ptr<SftpTransferTask> task,
                             std::optional<qint64> size) {
        return sftpUpload(std::move(sftp), std::move(remotePath), std::move(source), std::move(onProgress),
                          std::move(task), size);
    }

  private:
    QCoro::Task<void> rememberHostKey(QString host, int port, QString fingerprint, QString algorithm, bool replace);

    std::shared_ptr<CredentialRepository> hostKeys_;
    std::chrono::milliseconds waitLimit_;
};

}  // namespace virel
