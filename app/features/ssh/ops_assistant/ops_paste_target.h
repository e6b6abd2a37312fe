#pragma once

#include <QString>

namespace virel {

// The terminal session the operations assistant fills commands into, seen only as far as the assistant needs it.
class OpsPasteTarget {
  public:
    virtual ~OpsPasteTarget() = default;

    // The session takes no input any more: its remote side has gone or its handle was disposed.
    virtual bool isClosed() const = 0;
    // Feeds the text to the terminal as pasted input, unchanged; the terminal does not run it by itself.
    virtual void pasteInput(const QString& text) = 0;
};

}  // namespace virel
