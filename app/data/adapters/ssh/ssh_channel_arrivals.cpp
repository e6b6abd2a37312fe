#include "app/data/adapters/ssh/ssh_channel_arrivals.h"

namespace virel {

void SshChannelArrivals::watch(ssh_channel channel) {
    ssh_callbacks_init(&callbacks_);
    callbacks_.userdata = this;
    // Takes 0 bytes: the data stays in the channel's buffer for the reads.
    callbacks_.channel_data_function = [](ssh_session, ssh_channel, void*, uint32_t, int, void* self) {
        ++static_cast<SshChannelArrivals*>(self)->count_;
        return 0;
    };
    ssh_set_channel_callbacks(channel, &callbacks_);
}

void SshChannelArrivals::unwatch(ssh_channel channel) { ssh_remove_channel_callbacks(channel, &callbacks_); }

}  // namespace virel
