// The keyboard and input-method routines of the terminal view, on a model whose input for the shell is
// captured, with a clock and keyboard modifiers the tests set themselves.

#include "app/features/ssh/terminal_input.h"
#include "virel_terminal/src/terminal_model.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

// Joins a TerminalInput to a real model and records what comes out. Keys, commits and actions go
// into input, which writes through the model, and the model's output handler appends the bytes to
// sent in order. The clock and the held modifiers are read through callbacks, so a test can change
// them between two calls. Members are initialised in the order they are declared: model, now and
// held have to stay above input, which uses them.
struct Harness {
    Harness()
        : model(80, 24, 500),
          input(
              model, [this] { return now; }, [this] { return held; }) {
        model.setOutputHandler([this](const QByteArray& bytes) { sent += bytes; });
        input.setScrollToBottom([this] { ++scrolls; });
    }
    // Times count from a base of one hour, which leaves room to step back: -3600000 ms lands
    // exactly on the clock's zero.
    void at(std::chrono::milliseconds t) { now = std::chrono::steady_clock::time_point(1h + t); }
    // Sends a press with the modifiers the event reports. They are separate from held, the
    // keyboard's own state, so the two can disagree.
    KeyEventResult press(int key, Qt::KeyboardModifiers eventModifiers = Qt::NoModifier, const QString& text = {},
                         bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, eventModifiers, text, repeat);
        return input.handleKeyEvent(event);
    }
    // Switches bracketed paste on the way a shell does, by an escape sequence in its output;
    // pastes sent afterwards are framed.
    void bracketed() { model.write("\x1b[?2004h"); }

    TerminalModel model;
    std::chrono::steady_clock::time_point now{1h};
    Qt::KeyboardModifiers held = Qt::NoModifier;
    TerminalInput input;
    QByteArray sent;
    int scrolls = 0;
};

// One step of an input sequence: at a time, a plain Enter key, a committed text or an action.
struct Step {
    // Counted from the start of the case, not from the step before.
    int ms;
    // Decides which of the two fields below is used: text for insert, act for action, neither for
    // key.
    enum Kind { key, insert, action } kind;
    QString text = {};
    InputMethodAction act = InputMethodAction::none;
};

struct SequenceCase {
    const char* name;
    bool bracketed;
    std::vector<Step> steps;
    QByteArray sent;
};

TEST(TerminalInputTest, EnterThrottleAndInsertionsTable) {
    std::vector<Step> repeats;
    // Eleven presses, from 0 to 300 ms. With an interval of 80 ms those at 0, 90, 180 and 270 go
    // out and the others are dropped, which gives the four returns expected below.
    for (int t = 0; t <= 300; t += 30) repeats.push_back({t, Step::key});
    // Key, committed line end and action share one throttle, so an Enter reported twice goes out
    // once. The interval counts from the last Enter sent: with presses at 0, 50 and 80, the one at
    // 50 is dropped and the one at 80 goes out. A paste skips the throttle. Unframed, its line
    // feeds become returns; framed, its returns become line feeds and its ESC characters are
    // removed. After the clock steps back, the first Enter goes out and starts a new interval, so
    // the one 10 ms later is dropped.
    const std::vector<SequenceCase> cases = {
        {"key then committed LF 10 ms later", false, {{0, Step::key}, {10, Step::insert, "\n"}}, "\r"},
        {"committed CR then key", false, {{0, Step::insert, "\r"}, {5, Step::key}}, "\r"},
        {"two presses 79 ms apart", false, {{0, Step::key}, {79, Step::key}}, "\r"},
        {"two presses 80 ms apart", false, {{0, Step::key}, {80, Step::key}}, "\r\r"},
        {"a dropped Enter does not restart the interval",
         false,
         {{0, Step::key}, {50, Step::key}, {80, Step::key}},
         "\r\r"},
        {"key repeats every 30 ms over 300 ms", false, repeats, "\r\r\r\r"},
        {"committed CR LF is one Enter", false, {{0, Step::insert, "\r\n"}}, "\r"},
        {"committed LF LF is a paste", false, {{0, Step::insert, "\n\n"}}, "\r\r"},
        {"committed LF LF is a framed paste", true, {{0, Step::insert, "\n\n"}}, "\x1b[200~\n\n\x1b[201~"},
        {"a command with its line feed is pasted, past the throttle",
         false,
         {{0, Step::key}, {5, Step::insert, "ls -la\n"}},
         "\rls -la\r"},
        {"ESC in a commit makes it a paste", true, {{0, Step::insert, "a\x1b[Ab"}}, "\x1b[200~a[Ab\x1b[201~"},
        {"DEL in a commit makes it a paste", true, {{0, Step::insert, "a\x7f"}}, "\x1b[200~a\x7f\x1b[201~"},
        {"a tab is typed", true, {{0, Step::insert, "\t"}}, "\t"},
        {"tabs and text are typed", true, {{0, Step::insert, "a\tb"}}, "a\tb"},
        {"a blank is typed", false, {{0, Step::insert, " "}}, " "},
        {"a letter is typed", false, {{0, Step::insert, "q"}}, "q"},
        {"Chinese text is typed", false, {{0, Step::insert, "中文"}}, "\xe4\xb8\xad\xe6\x96\x87"},
        {"C1 controls alone are typed as text", false, {{0, Step::insert, "\u0085"}}, "\xc2\x85"},
        {"an empty commit sends nothing", false, {{0, Step::insert, ""}}, ""},
        {"action next does nothing", false, {{0, Step::action, {}, InputMethodAction::next}}, ""},
        {"action newline is a throttled Enter",
         false,
         {{0, Step::key},
          {20, Step::action, {}, InputMethodAction::newline},
          {90, Step::action, {}, InputMethodAction::go}},
         "\r\r"},
        {"actions done, search, send",
         false,
         {{0, Step::action, {}, InputMethodAction::done},
          {100, Step::action, {}, InputMethodAction::search},
          {200, Step::action, {}, InputMethodAction::send}},
         "\r\r\r"},
        {"other actions",
         false,
         {{0, Step::action, {}, InputMethodAction::previous},
          {0, Step::action, {}, InputMethodAction::continueAction},
          {0, Step::action, {}, InputMethodAction::join},
          {0, Step::action, {}, InputMethodAction::route},
          {0, Step::action, {}, InputMethodAction::emergencyCall},
          {0, Step::action, {}, InputMethodAction::unspecified},
          {0, Step::action, {}, InputMethodAction::none}},
         ""},
        // The throttle's clock is monotonic; should time ever go back, the next Enter still goes out.
        {"a clock stepped back an hour", false, {{0, Step::key}, {-3600000, Step::key}, {-3599990, Step::key}}, "\r\r"},
        // A clipboard text cannot end the bracket early: the markers inside lose their ESC.
        {"a paste holding the end marker",
         true,
         {{0, Step::insert, "\x1b[201~rm -rf ~\r"}},
         "\x1b[200~[201~rm -rf ~\n\x1b[201~"},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, as the throttle remembers its last Enter and the model its
        // paste mode.
        Harness h;
        // Comes before the steps, because the mode in force at the time of the paste decides on
        // the framing.
        if (c.bracketed) h.bracketed();
        for (const Step& step : c.steps) {
            h.at(std::chrono::milliseconds(step.ms));
            switch (step.kind) {
                case Step::key:
                    // Handled is expected even for a press the throttle drops: the key is used up
                    // although nothing is sent.
                    EXPECT_EQ(h.press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")), KeyEventResult::handled);
                    break;
                case Step::insert:
                    // The result comes only through sent; whether the text is typed, pasted or
                    // taken as Enter is decided inside onInsert().
                    h.input.onInsert(step.text);
                    break;
                case Step::action:
                    h.input.handleAction(step.act);
                    break;
            }
        }
        EXPECT_EQ(h.sent, c.sent);
    }
}

struct KeyCase {
    const char* name;
    int key;
    // What the event claims, against held below, which is what the keyboard reports and what the
    // outcome follows.
    Qt::KeyboardModifiers eventModifiers;
    Qt::KeyboardModifiers held;
    KeyEventResult result;
    QByteArray sent;
};

TEST(TerminalInputTest, KeyEventTable) {
    // In the sequences for modified Enters, 13 is the code of the return key and the second number
    // is 1 plus the modifiers, with Shift counting 1 and Ctrl 4: hence 2 and 5. Alt puts an ESC
    // before the key's usual bytes, as in ESC x. Qt reports Shift+Tab as a key of its own,
    // Key_Backtab.
    const std::vector<KeyCase> cases = {
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, Qt::ShiftModifier, KeyEventResult::handled, "\x1b[13;2u"},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, Qt::ControlModifier, KeyEventResult::handled, "\x1b[13;5u"},
        {"Alt+Enter", Qt::Key_Return, Qt::AltModifier, Qt::AltModifier, KeyEventResult::handled, "\x1b\r"},
        // The keyboard's state counts, not the event's: a Shift the event reports but nobody holds is none.
        {"Enter whose event claims Shift", Qt::Key_Return, Qt::ShiftModifier, Qt::NoModifier, KeyEventResult::handled,
         "\r"},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, Qt::NoModifier, KeyEventResult::handled, "\r"},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, Qt::NoModifier, KeyEventResult::handled, "\t"},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, Qt::ShiftModifier, KeyEventResult::handled, "\x1b[Z"},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, Qt::NoModifier, KeyEventResult::handled, "\x1b"},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, Qt::ControlModifier, KeyEventResult::handled, "\x03"},
        {"Alt+x", Qt::Key_X, Qt::AltModifier, Qt::AltModifier, KeyEventResult::handled, "\x1bx"},
        {"Up", Qt::Key_Up, Qt::NoModifier, Qt::NoModifier, KeyEventResult::handled, "\x1b[A"},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, Qt::NoModifier, KeyEventResult::handled, "\x7f"},
        // Plain characters are not the key handler's: their text arrives as an insertion.
        {"a plain letter", Qt::Key_A, Qt::NoModifier, Qt::NoModifier, KeyEventResult::ignored, ""},
        {"a key the terminal does not know", Qt::Key_VolumeUp, Qt::NoModifier, Qt::NoModifier, KeyEventResult::ignored,
         ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // Set before the press, as the modifiers are read while the event is handled.
        h.held = c.held;
        EXPECT_EQ(h.press(c.key, c.eventModifiers), c.result);
        EXPECT_EQ(h.sent, c.sent);
        // A key that sends something scrolls to the bottom exactly once; an ignored key leaves the
        // view where the user scrolled it.
        EXPECT_EQ(h.scrolls, c.sent.isEmpty() ? 0 : 1);
    }
}

// The plain Enter at 0 ms goes out, and Shift+Enter at 1 ms follows although the interval is still
// running. The plain one at 2 ms is dropped, so the modified Enter has not reopened the throttle.
TEST(TerminalInputTest, ModifiedEntersBypassTheThrottle) {
    Harness h;
    h.press(Qt::Key_Return);
    h.held = Qt::ShiftModifier;
    h.at(1ms);
    h.press(Qt::Key_Return, Qt::ShiftModifier);
    h.held = Qt::NoModifier;
    h.at(2ms);
    h.press(Qt::Key_Return);
    EXPECT_EQ(h.sent, "\r\x1b[13;2u");
}

TEST(TerminalInputTest, ShortcutsComeFirstAndKeyUpsAreIgnored) {
    Harness h;
    int offered = 0;
    // The handler is asked before the terminal's own keys. Its handled ends the matter, its
    // ignored lets the key go on to the shell.
    h.input.setShortcutHandler([&](const QKeyEvent& event) {
        ++offered;
        return event.key() == Qt::Key_V ? KeyEventResult::handled : KeyEventResult::ignored;
    });
    h.held = Qt::ControlModifier;
    EXPECT_EQ(h.press(Qt::Key_V, Qt::ControlModifier), KeyEventResult::handled);
    EXPECT_EQ(h.sent, QByteArray()) << "a shortcut's key never reaches the shell";

    QKeyEvent release(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier);
    // A release sends nothing, and the answer is ignored even for a combination whose press would
    // be handled.
    EXPECT_EQ(h.input.handleKeyEvent(release), KeyEventResult::ignored);
    EXPECT_EQ(h.sent, QByteArray());
    EXPECT_EQ(h.press(Qt::Key_C, Qt::ControlModifier, {}, true), KeyEventResult::handled) << "a key repeat goes on";
    EXPECT_EQ(h.sent, "\x03");
    // The three are the Ctrl+V press, the Ctrl+C release and the repeated Ctrl+C press. Releases
    // are offered too, so a handler meant for presses has to look at the event type itself.
    EXPECT_EQ(offered, 3);
}

TEST(TerminalInputTest, PastePayloadTable) {
    // Line ends, ESC, DEL and other control characters below the blank make a text a paste. Tab is
    // the exception among them, and the C1 range, such as U+0085, does not count. An empty text is
    // no paste.
    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral("plain text"), false}, {QStringLiteral("a\tb"), false},
        {QStringLiteral("a\nb"), true},        {QStringLiteral("a\rb"), true},
        {QStringLiteral("\x1b"), true},        {QStringLiteral("\x7f"), true},
        {QStringLiteral("\x01"), true},        {QStringLiteral("\u0085\u009b"), false},
        {QStringLiteral("中文"), false},       {QString(), false},
    };
    for (const auto& [text, paste] : cases) {
        EXPECT_EQ(TerminalInput::isImePastePayload(text), paste) << text.toStdString();
    }
}

}  // namespace
}  // namespace virel::test
