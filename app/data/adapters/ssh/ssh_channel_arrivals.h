#pragma once

#include <QtGlobal>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

namespace virel {

// Counts the data libssh takes in for one channel, whichever read took it in. One read of a stream takes in all
// the socket holds, for every stream and channel: a reader whose count grew while it read must read again rather
// than wait on a socket that is empty now. Used on the connection's thread; stays at its address while it watches.
class SshChannelArrivals {
  public:
    SshChannelArrivals() = default;
    SshChannelArrivals(const SshChannelArrivals&) = delete;
    SshChannelArrivals& operator=(const SshChannelArrivals&) = delete;

    void watch(ssh_channel channel);
    // Before the channel is freed: libssh keeps a freed channel until the server's close arrives, and would call
    // into this object then.
    void unwatch(ssh_channel channel);
    quint64 count() const { return count_; }

  private:
    ssh_channel_callbacks_struct callbacks_{};
    quint64 count_ = 0;
};

}  // namespace virel
