/*
 * Drops the releaser and the arrivals watch while the channel still exists, then frees it and
 * nulls the pointer.
 */
#include "app/data/adapters/ssh/ssh_watched_channel.h"

namespace virel {

void SshWatchedChannel::free(SshSessionState& state) {
    if (!channel) return;
    state.removeReleaser(releaser);
    arrivals.unwatch(channel);
    if (ssh_channel_is_open(channel)) ssh_channel_close(channel);
    ssh_channel_free(channel);
    channel = nullptr;
}

}  // namespace virel
