#pragma once

#include "app/core/errors/virel_exception.h"

#include <QString>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

namespace virel {

// Codes of the errors the SSH client reports. Their messages are the client's own text.
namespace sshcode {
inline const QString connectFailed = QStringLiteral("ssh_connect_failed");
inline const QString authFailed = QStringLiteral("ssh_auth_failed");
inline const QString keyInvalid = QStringLiteral("ssh_key_invalid");
inline const QString keyPassphrase = QStringLiteral("ssh_key_passphrase");
inline const QString keyUnusable = QStringLiteral("ssh_key_unusable");
inline const QString channelFailed = QStringLiteral("ssh_channel_failed");
inline const QString sftpError = QStringLiteral("sftp_error");
inline const QString sftpNoSuchFile = QStringLiteral("sftp_no_such_file");
inline const QString sftpPermissionDenied = QStringLiteral("sftp_permission_denied");
}  // namespace sshcode

// libssh's last error text of the session, or the fallback when it has none.
QString sshErrorText(ssh_session session, const QString& fallback = QStringLiteral("SSH error"));

VirelException sshError(ssh_session session, const QString& code);

// An SFTP failure: what was attempted on which path, then the client's text; the code follows the SFTP status.
VirelException sftpError(sftp_session sftp, const QString& what, const QString& path);

}  // namespace virel
