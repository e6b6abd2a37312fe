/*
 * Ties an SFTP session's client, channel and transfer queue together, making the queue on first
 * use and ending both queue and client once in dispose().
 */
#include "app/application/sessions/sftp_session_handle.h"

#include "app/application/sessions/sftp_transfer_queue.h"

namespace virel {

SftpSessionHandle::SftpSessionHandle(std::shared_ptr<SshClient> client, std::shared_ptr<SftpChannel> sftp,
                                     std::shared_ptr<SftpLocalFiles> files)
    : client_(std::move(client)), sftp_(std::move(sftp)), files_(std::move(files)) {}

SftpSessionHandle::~SftpSessionHandle() = default;

const std::shared_ptr<SftpTransferQueue>& SftpSessionHandle::transfers() {
    if (!transfers_) {
        transfers_ = std::make_shared<SftpTransferQueue>(sftp_, files_ ? files_ : diskLocalFiles());
        // A queue first asked for after the close is disposed at once, so callers still get an
        // object.
        if (closed_) transfers_->dispose();
    }
    return transfers_;
}

void SftpSessionHandle::dispose() {
    if (closed_) return;
    closed_ = true;
    // The queue ends before the connection it works over.
    if (transfers_) transfers_->dispose();
    if (client_) client_->close();
}

}  // namespace virel
