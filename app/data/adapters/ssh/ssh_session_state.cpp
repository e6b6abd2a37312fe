#include "app/data/adapters/ssh/ssh_session_state.h"

#include <algorithm>

namespace virel {

SshSessionState::~SshSessionState() { shutdown(); }

quint64 SshSessionState::addReleaser(std::function<void()> release) {
    const quint64 id = nextReleaser_++;
    releasers_.emplace_back(id, std::move(release));
    return id;
}

void SshSessionState::removeReleaser(quint64 id) {
    std::erase_if(releasers_, [id](const auto& r) { return r.first == id; });
}

void SshSessionState::shutdown() {
    if (session) {
        // Closing files and the SFTP session still talks to the server; a gone peer must not hold the thread.
        long seconds = 2;
        ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &seconds);
    }
    while (!releasers_.empty()) {
        auto release = std::move(releasers_.back().second);
        releasers_.pop_back();
        release();
    }
    if (session) {
        ssh_disconnect(session);
        ssh_free(session);
        session = nullptr;
    }
}

}  // namespace virel
