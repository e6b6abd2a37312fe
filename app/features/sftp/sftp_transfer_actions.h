#pragma once

#include "app/application/sessions/sftp_file_service.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace virel {

class SftpSessionView;

// The file screen's transfers, queued into the session's queue (SftpTransferQueue), which runs them. Each step
// that waits (a picker, a question, the server) goes on only while the screen is still there; every refusal
// ends in the screen's error line.

// "上传": up to 50 picked files, each at most 512 MiB and together at most 1 GiB, into the current folder after
// one confirmation, and each existing remote file only after its own "覆盖？".
QCoro::Task<void> sftpUploadAction(QPointer<SftpSessionView> view);
// "下载" of one file of the current folder into a picked local folder, asking before it replaces a local file.
QCoro::Task<void> sftpDownloadAction(QPointer<SftpSessionView> view, SftpEntry entry);
// "下载所选": the selected files (folders left out), at most 50 and together at most 1 GiB, into one picked
// folder, replacing local files of the same names without asking.
QCoro::Task<void> sftpDownloadSelectedAction(QPointer<SftpSessionView> view);
// "取消全部": every queued and running transfer.
void sftpCancelAllTransfers(SftpSessionView& view);

}  // namespace virel
