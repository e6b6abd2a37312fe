#include "app/application/sessions/sftp_session_handle.h"

namespace virel {

SftpSessionHandle::SftpSessionHandle(std::shared_ptr<SshClient> client, std::shared_ptr<SftpChannel> sftp)
    : client_(std::move(client)), sftp_(std::move(sftp)) {}

void SftpSessionHandle::dispose() {
    if (closed_) return;
    closed_ = true;
    if (client_) client_->close();
}

}  // namespace virel
