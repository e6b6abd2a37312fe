/*
 * Gives each new transfer its random id and moves the caller's strings into its constant fields.
 */
#include "app/data/adapters/ssh/sftp_transfer_task.h"

#include <QUuid>

namespace virel {

SftpTransferTask::SftpTransferTask(SftpTransferKind kind, QString name, QString remotePath)
    : id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      kind(kind),
      name(std::move(name)),
      remotePath(std::move(remotePath)) {}

}  // namespace virel
