#pragma once

#include <QtGlobal>

#include <libssh/libssh.h>

#include <functional>
#include <utility>
#include <vector>

namespace virel {

// The libssh session of one connection and what was made from it. Lives on the connection's worker thread and
// is only ever touched there.
class SshSessionState {
  public:
    SshSessionState() = default;
    SshSessionState(const SshSessionState&) = delete;
    SshSessionState& operator=(const SshSessionState&) = delete;
    ~SshSessionState();

    // Created by the handshake; null before it.
    ssh_session session = nullptr;

    // Channels, SFTP sessions and open files register how they are freed: ssh_disconnect frees every channel
    // itself, so anything that still refers to one must be released first. Releasers run newest first.
    quint64 addReleaser(std::function<void()> release);
    // Forgets a releaser without running it (its owner freed the resource).
    void removeReleaser(quint64 id);

    // Releases everything, disconnects and frees the session. Runs once, as the worker's last job.
    void shutdown();

  private:
    std::vector<std::pair<quint64, std::function<void()>>> releasers_;
    quint64 nextReleaser_ = 1;
};

}  // namespace virel
