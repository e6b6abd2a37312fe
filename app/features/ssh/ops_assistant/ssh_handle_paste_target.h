#pragma once

#include "app/features/ssh/ops_assistant/ops_paste_target.h"

#include <memory>

namespace virel {

class SshTerminalHandle;

// The assistant's view of an SSH terminal handle. It shares the handle, so a handle disposed while the
// assistant is open still answers (closed) instead of being freed under it.
class SshHandlePasteTarget : public OpsPasteTarget {
  public:
    explicit SshHandlePasteTarget(std::shared_ptr<SshTerminalHandle> handle) : handle_(std::move(handle)) {}

    bool isClosed() const override;
    void pasteInput(const QString& text) override;

  private:
    std::shared_ptr<SshTerminalHandle> handle_;
};

}  // namespace virel
