/*
 * Forwards pasted text to a shared terminal handle, and counts a missing, disposed or remotely
 * closed handle as closed.
 */
#include "app/features/ssh/ops_assistant/ssh_handle_paste_target.h"

#include "app/application/sessions/ssh_terminal_handle.h"

namespace virel {

bool SshHandlePasteTarget::isClosed() const { return !handle_ || handle_->isDisposed() || handle_->isRemoteClosed(); }

void SshHandlePasteTarget::pasteInput(const QString& text) {
    if (handle_) handle_->pasteInput(text);
}

}  // namespace virel
