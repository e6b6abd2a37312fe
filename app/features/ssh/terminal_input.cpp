/*
 * Decides what each key, committed text or input-method action sends to the terminal model. Key
 * events pass the shortcut handler first; plain Enter from all three routes ends in sendEnterOnce,
 * which holds the shared throttle time. Other input goes to the model as a key, text or a paste,
 * and the view is then scrolled to the bottom.
 */
#include "app/features/ssh/terminal_input.h"

#include "virel_terminal/src/terminal_model.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace virel {

TerminalInput::TerminalInput(TerminalModel& model, Clock clock, ModifierSource modifiers)
    : model_(model), clock_(std::move(clock)), modifiers_(std::move(modifiers)) {
    // The members are tested, not the parameters, which have been moved from.
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
    if (!modifiers_) modifiers_ = [] { return QGuiApplication::queryKeyboardModifiers(); };
}

KeyEventResult TerminalInput::handleKeyEvent(const QKeyEvent& event) {
    if (shortcuts_) {
        const KeyEventResult shortcut = shortcuts_(event);
        if (shortcut != KeyEventResult::ignored) return shortcut;
    }
    // Shortcuts have already seen the event here, so their handler gets key releases too.
    if (event.type() != QEvent::KeyPress) return KeyEventResult::ignored;
    const std::optional<TerminalKey> key =
        terminalKeyForQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
    if (!key) return KeyEventResult::ignored;
    const Qt::KeyboardModifiers held = modifiers_();
    const bool shift = held.testFlag(Qt::ShiftModifier);
    const bool ctrl = held.testFlag(Qt::ControlModifier);
    const bool alt = held.testFlag(Qt::AltModifier);
    if ((*key == TerminalKey::enter || *key == TerminalKey::numpadEnter) && !shift && !ctrl && !alt) {
        // The key counts as handled even when the throttle drops it, so no later handler acts on
        // it.
        sendEnterOnce();
        return KeyEventResult::handled;
    }
    if (!model_.keyInput(*key, ctrl, alt, shift)) return KeyEventResult::ignored;
    scrollToBottom();
    return KeyEventResult::handled;
}

void TerminalInput::sendEnterOnce() {
    const std::chrono::steady_clock::time_point now = clock_();
    // A clock that went back (a wall clock stepped by the user or by time sync) must not hold every Enter back
    // until it has caught up again.
    if (lastEnterAt_ && now >= *lastEnterAt_ && now - *lastEnterAt_ < kEnterInterval) return;
    // Only an Enter that is sent moves the time. With presses at 0, 30, 60 and 90 ms, those at 0
    // and 90 go out.
    lastEnterAt_ = now;
    model_.keyInput(TerminalKey::enter, false, false, false);
    scrollToBottom();
}

void TerminalInput::handleAction(InputMethodAction action) {
    switch (action) {
        case InputMethodAction::done:
        case InputMethodAction::go:
        case InputMethodAction::search:
        case InputMethodAction::send:
        case InputMethodAction::newline:
            sendEnterOnce();
            break;
        default:
            break;
    }
}

void TerminalInput::onInsert(const QString& text) {
    if (text.isEmpty()) return;
    // Only a lone line break is Enter; "ls\n" goes on to the paste branch.
    if (text == u"\n" || text == u"\r" || text == u"\r\n") {
        sendEnterOnce();
        return;
    }
    if (isImePastePayload(text)) {
        model_.paste(text);
    } else if (const std::optional<TerminalKey> key = terminalKeyForCharacter(text.trimmed())) {
        // A key the model does not take is sent as the original, untrimmed text.
        if (!model_.keyInput(*key, false, false, false)) model_.textInput(text);
    } else {
        model_.textInput(text);
    }
    scrollToBottom();
}

bool TerminalInput::isImePastePayload(const QString& text) {
    if (text.contains(u'\n') || text.contains(u'\r')) return true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 32 && u != u'\t') || u == 127) return true;
    }
    return false;
}

void TerminalInput::scrollToBottom() {
    if (scrollToBottom_) scrollToBottom_();
}

}  // namespace virel
