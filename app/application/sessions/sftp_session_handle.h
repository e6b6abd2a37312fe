#pragma once

#include "app/application/sessions/sftp_local_files.h"
#include "app/data/adapters/ssh/sftp_channel.h"
#include "app/data/adapters/ssh/ssh_client.h"

#include <QString>

#include <memory>

namespace virel {

class SftpTransferQueue;

// An SSH connection with its SFTP channel, held by an SFTP session. cwd is the directory the SFTP screen
// shows, read and written by it; it starts at "/". The transfer queue lives here rather than in the screen, so
// that a screen taken down while its session is out of view leaves its transfers running.
class SftpSessionHandle {
  public:
    // files: where the queue's local file steps go (the disk unless a test records them).
    SftpSessionHandle(std::shared_ptr<SshClient> client, std::shared_ptr<SftpChannel> sftp,
                      std::shared_ptr<SftpLocalFiles> files = nullptr);
    ~SftpSessionHandle();

    const std::shared_ptr<SshClient>& client() const { return client_; }
    const std::shared_ptr<SftpChannel>& sftp() const { return sftp_; }
    QString cwd = QStringLiteral("/");
    bool isClosed() const { return closed_; }
    // The session's transfers, made on first use (on the UI thread).
    const std::shared_ptr<SftpTransferQueue>& transfers();

    // Cancels every transfer and closes the client once (the SFTP channel ends with it), ignoring its errors.
    void dispose();

  private:
    std::shared_ptr<SshClient> client_;
    std::shared_ptr<SftpChannel> sftp_;
    std::shared_ptr<SftpLocalFiles> files_;
    std::shared_ptr<SftpTransferQueue> transfers_;
    bool closed_ = false;
};

}  // namespace virel
