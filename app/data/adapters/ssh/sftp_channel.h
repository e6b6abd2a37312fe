#pragma once

#include "app/data/adapters/ssh/ssh_client.h"

#include <libssh/sftp.h>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <memory>
#include <set>

namespace virel {

// The SFTP session of a channel and its open files; touched only on the connection's thread.
struct SftpChannelState {
    sftp_session sftp = nullptr;
    // The largest write the server takes in one request (the whole request must fit the server's message limit).
    std::size_t maxWrite = 32768;
    std::set<sftp_file> files;
    quint64 releaser = 0;

    // Registers an open file so that a connection closed mid-transfer still frees it.
    void track(sftp_file file) { files.insert(file); }
    // Closes a tracked file; returns sftp_close's result.
    int closeFile(sftp_file file);
    void free(SshSessionState& state);
};

// The SFTP channel of a connection. SFTP calls run on the connection's thread, between its other jobs.
class SftpChannel {
  public:
    // Opens the SFTP subsystem on the connected client. Throws the client's error (sftp_error).
    static QCoro::Task<std::shared_ptr<SftpChannel>> open(std::shared_ptr<SshClient> client);
    ~SftpChannel();
    SftpChannel(const SftpChannel&) = delete;
    SftpChannel& operator=(const SftpChannel&) = delete;

    // Runs job(SftpChannelState&) on the connection's thread; fails with Worker::closedError() once the
    // channel or the connection is closed.
    template <typename F>
    auto run(F job) -> QFuture<std::invoke_result_t<F&, SftpChannelState&>> {
        return client_->run([state = state_, job = std::move(job)](SshSessionState&) mutable {
            if (!state->sftp) throw Worker::closedError();
            return job(*state);
        });
    }

    const std::shared_ptr<SshClient>& client() const { return client_; }

    // Ends the SFTP session; the connection stays open. Idempotent.
    void close();

  private:
    SftpChannel(std::shared_ptr<SshClient> client, std::shared_ptr<SftpChannelState> state);

    std::shared_ptr<SshClient> client_;
    std::shared_ptr<SftpChannelState> state_;
    bool closed_ = false;
};

}  // namespace virel
