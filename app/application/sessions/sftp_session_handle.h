#pragma once

#include "app/data/adapters/ssh/sftp_channel.h"
#include "app/data/adapters/ssh/ssh_client.h"

#include <QString>

#include <memory>

namespace virel {

// An SSH connection with its SFTP channel, held by an SFTP session. cwd is the directory the SFTP screen
// shows, read and written by it; it starts at "/".
class SftpSessionHandle {
  public:
    SftpSessionHandle(std::shared_ptr<SshClient> client, std::shared_ptr<SftpChannel> sftp);

    const std::shared_ptr<SshClient>& client() const { return client_; }
    const std::shared_ptr<SftpChannel>& sftp() const { return sftp_; }
    QString cwd = QStringLiteral("/");
    bool isClosed() const { return closed_; }

    // Closes the client once (the SFTP channel ends with it), ignoring its errors.
    void dispose();

  private:
    std::shared_ptr<SshClient> client_;
    std::shared_ptr<SftpChannel> sftp_;
    bool closed_ = false;
};

}  // namespace virel
