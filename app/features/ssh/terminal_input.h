#pragma once

#include "virel_terminal/src/terminal_key.h"

#include <QString>
#include <Qt>

#include <chrono>
#include <functional>
#include <optional>

class QKeyEvent;

namespace virel {

class TerminalModel;

// What a key handler answers: the key was used, it was not (it goes on to the next handler), or it was not
// and no other handler should see it.
enum class KeyEventResult { handled, ignored, skipRemainingHandlers };

// The actions an input method reports besides text (what the Enter key of an on-screen keyboard stands for).
enum class InputMethodAction {
    none,
    unspecified,
    done,
    go,
    search,
    send,
    next,
    previous,
    continueAction,
    join,
    route,
    emergencyCall,
    newline,
};

// The keyboard and input-method handling of a terminal view: turns key events, committed input-method text and
// input-method actions into input for the emulator.
//
// One press of Enter can arrive twice on a desktop with an input method, as a key event and as a committed line
// break or an action, so every plain Enter passes one throttle that lets through at most one in any 80 ms. The
// throttle runs on a monotonic clock: a wall clock stepped back would drop every Enter until it caught up.
//
// Everything runs on the UI thread.
class TerminalInput {
  public:
    static constexpr std::chrono::milliseconds kEnterInterval{80};

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The modifiers held on the keyboard now (not those an event carries).
    using ModifierSource = std::function<Qt::KeyboardModifiers()>;
    // The view's key shortcuts: answers ignored for keys that are none of them.
    using ShortcutHandler = std::function<KeyEventResult(const QKeyEvent&)>;

    // clock and modifiers default to std::chrono::steady_clock and QGuiApplication::queryKeyboardModifiers.
    explicit TerminalInput(TerminalModel& model, Clock clock = {}, ModifierSource modifiers = {});

    void setShortcutHandler(ShortcutHandler handler) { shortcuts_ = std::move(handler); }
    // Called whenever input was sent, so that the view shows the newest line.
    void setScrollToBottom(std::function<void()> scroll) { scrollToBottom_ = std::move(scroll); }

    // For every key event while no input-method composition is in progress.
    KeyEventResult handleKeyEvent(const QKeyEvent& event);
    // Sends Enter unless one was sent less than 80 ms ago.
    void sendEnterOnce();
    void handleAction(InputMethodAction action);
    // For each text the input method commits (and each text a plain key types).
    void onInsert(const QString& text);
    // Whether a committed text is a paste: it holds a line break or a control character other than tab.
    static bool isImePastePayload(const QString& text);

  private:
    void scrollToBottom();

    TerminalModel& model_;
    Clock clock_;
    ModifierSource modifiers_;
    ShortcutHandler shortcuts_;
    std::function<void()> scrollToBottom_;
    std::optional<std::chrono::steady_clock::time_point> lastEnterAt_;
};

}  // namespace virel
