#pragma once

#include "app/data/adapters/ssh/ssh_channel_arrivals.h"
#include "app/data/adapters/ssh/ssh_session_state.h"

#include <QtGlobal>

#include <libssh/libssh.h>

namespace virel {

// A channel of a connection with the count of its arrivals, freed when the connection closes (its releaser) or
// by its owner, whichever comes first; touched only on the connection's thread.
struct SshWatchedChannel {
    ssh_channel channel = nullptr;
    quint64 releaser = 0;
    SshChannelArrivals arrivals;

    // Idempotent. Only an open channel is closed: libssh would send the close of a refused one with the server's
    // channel number 0, and the server would close its channel 0, another channel of this connection.
    void free(SshSessionState& state);
};

}  // namespace virel
