/*
 * Opens an SFTP session on an SSH client and frees it from whichever side ends first. open()
 * creates the session in a job on the connection's thread and registers a releaser there; close()
 * queues the same SftpChannelState::free.
 */
#include "app/data/adapters/ssh/sftp_channel.h"

#include "app/data/adapters/ssh/ssh_errors.h"

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

// OpenSSH's SFTP server refuses (and drops the connection on) any message over 256 KiB; its own client writes
// 255 KiB per request. Other servers only promise the protocol's 32 KiB.
constexpr std::size_t kOpenSshMaxWrite = 255 * 1024;
constexpr std::size_t kPortableMaxWrite = 32 * 1024;

}  // namespace

int SftpChannelState::closeFile(sftp_file file) {
    // Removed from the set first, so free() cannot close the same handle again.
    files.erase(file);
    return sftp_close(file);
}

void SftpChannelState::free(SshSessionState& state) {
    // The releaser and close() may both lead here; a null sftp makes the second call do nothing.
    if (!sftp) return;
    state.removeReleaser(releaser);
    // Open files need the session to be closed, so they go before sftp_free.
    for (sftp_file file : files) sftp_close(file);
    files.clear();
    sftp_free(sftp);
    // From here on, jobs queued through SftpChannel::run fail with Worker::closedError().
    sftp = nullptr;
}

SftpChannel::SftpChannel(std::shared_ptr<SshClient> client, std::shared_ptr<SftpChannelState> state)
    : client_(std::move(client)), state_(std::move(state)) {}

SftpChannel::~SftpChannel() { close(); }

QCoro::Task<std::shared_ptr<SftpChannel>> SftpChannel::open(std::shared_ptr<SshClient> client) {
    auto state = std::make_shared<SftpChannelState>();
    QFuture<void> opened = client->run([state](SshSessionState& session) {
        sftp_session sftp = sftp_new(session.session);
        if (!sftp) throw sshError(session.session, sshcode::sftpError);
        state->sftp = sftp;
        state->releaser = session.addReleaser([state, &session] { state->free(session); });
        if (sftp_init(sftp) != SSH_OK) {
            // The error is taken from the session before free() destroys it.
            VirelException error = sftpError(sftp, QStringLiteral("SFTP start"), QString());
            state->free(session);
            throw error;
        }
        // ssh_get_openssh_version gives 0 for a server that is not OpenSSH, which then gets the 32
        // KiB limit.
        state->maxWrite = ssh_get_openssh_version(session.session) > 0 ? kOpenSshMaxWrite : kPortableMaxWrite;
    });
    co_await opened;
    // The constructor is private, so std::make_shared cannot be used here.
    co_return std::shared_ptr<SftpChannel>(new SftpChannel(std::move(client), std::move(state)));
}

void SftpChannel::close() {
    if (closed_) return;
    closed_ = true;
    // The job holds its own reference to the state, so the channel may be destroyed before it
    // runs.
    if (!client_->isClosed()) client_->run([state = state_](SshSessionState& session) { state->free(session); });
}

}  // namespace virel
