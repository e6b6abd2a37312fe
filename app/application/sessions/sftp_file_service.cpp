/*
 * Runs remote file operations for a screen by joining two things: the SSH adapter, which may still
 * be on its way as a future, and the channel inside the session's handle. Each operation waits for
 * the adapter, then takes the channel through channelOf(), then awaits the adapter's call, whose
 * failure reaches the caller through the task.
 */
#include "app/application/sessions/sftp_file_service.h"

#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/ssh/ssh_adapter_provider.h"
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

// Throws instead of returning null, so the operations pass its result on unchecked.
const std::shared_ptr<SftpChannel>& channelOf(const std::shared_ptr<SftpSessionHandle>& handle) {
    if (!handle) throw StateError(QStringLiteral("SFTP 会话句柄无效"));
    // A handle whose channel never opened (or was dropped) has nothing to list.
    if (!handle->sftp()) throw StateError(QStringLiteral("会话尚未就绪"));
    return handle->sftp();
}

}  // namespace

SftpFileService::SftpFileService(QFuture<std::shared_ptr<SshSftpAdapter>> adapter) : adapter_(std::move(adapter)) {}

QCoro::Task<std::shared_ptr<SshSftpAdapter>> SftpFileService::adapter() const {
    // The wait runs on a local copy of the future, so it does not depend on the service's member
    // once it has begun.
    QFuture<std::shared_ptr<SshSftpAdapter>> ready = adapter_;
    co_return co_await ready;
}

QCoro::Task<QList<SftpEntry>> SftpFileService::list(std::shared_ptr<SftpSessionHandle> handle, QString path) const {
    QCoro::Task<std::shared_ptr<SshSftpAdapter>> adapting = adapter();
    std::shared_ptr<SshSftpAdapter> ssh = co_await std::move(adapting);
    // The handle is checked only here, after the wait, so a bad handle is reported once the
    // adapter has arrived. The handle is held by value and stays alive for the whole listing.
    QCoro::Task<QList<SftpEntry>> listing = ssh->listDir(channelOf(handle), path);
    co_return co_await std::move(listing);
}

// False comes only from the adapter's answer; a missing handle or channel throws.
QCoro::Task<bool> SftpFileService::exists(std::shared_ptr<SftpSessionHandle> handle, QString path) const {
    QCoro::Task<std::shared_ptr<SshSftpAdapter>> adapting = adapter();
    std::shared_ptr<SshSftpAdapter> ssh = co_await std::move(adapting);
    QCoro::Task<bool> checking = ssh->exists(channelOf(handle), path);
    co_return co_await std::move(checking);
}

QCoro::Task<void> SftpFileService::deleteFile(std::shared_ptr<SftpSessionHandle> handle, QString path) const {
    QCoro::Task<std::shared_ptr<SshSftpAdapter>> adapting = adapter();
    std::shared_ptr<SshSftpAdapter> ssh = co_await std::move(adapting);
    QCoro::Task<void> removing = ssh->deleteFile(channelOf(handle), path);
    co_await std::move(removing);
}

QCoro::Task<void> SftpFileService::deleteEmptyDir(std::shared_ptr<SftpSessionHandle> handle, QString path) const {
    QCoro::Task<std::shared_ptr<SshSftpAdapter>> adapting = adapter();
    std::shared_ptr<SshSftpAdapter> ssh = co_await std::move(adapting);
    QCoro::Task<void> removing = ssh->deleteEmptyDir(channelOf(handle), path);
    co_await std::move(removing);
}

// Hands over the adapter's future without waiting, so the service exists before the adapter is
// ready.
Provider<std::shared_ptr<SftpFileService>> sftpFileServiceProvider{
    "sftpFileServiceProvider",
    [](ProviderRef& ref) { return std::make_shared<SftpFileService>(ref.watch(sshAdapterProvider)); }};

}  // namespace virel
