#include "app/data/adapters/ssh/ssh_errors.h"

namespace virel {

QString sshErrorText(ssh_session session, const QString& fallback) {
    const char* text = session ? ssh_get_error(session) : nullptr;
    QString message = text ? QString::fromUtf8(text).trimmed() : QString();
    return message.isEmpty() ? fallback : message;
}

VirelException sshError(ssh_session session, const QString& code) {
    return VirelException(sshErrorText(session), code);
}

VirelException sftpError(sftp_session sftp, const QString& what, const QString& path) {
    const int status = sftp ? sftp_get_error(sftp) : SSH_FX_FAILURE;
    QString code = sshcode::sftpError;
    if (status == SSH_FX_NO_SUCH_FILE || status == SSH_FX_NO_SUCH_PATH) code = sshcode::sftpNoSuchFile;
    if (status == SSH_FX_PERMISSION_DENIED) code = sshcode::sftpPermissionDenied;
    const QString text = sshErrorText(sftp ? sftp->session : nullptr, QStringLiteral("SFTP error %1").arg(status));
    const QString subject = path.isEmpty() ? what : what + QLatin1Char(' ') + path;
    return VirelException(subject + QStringLiteral(": ") + text, code);
}

}  // namespace virel
