#pragma once

#include "virel_terminal/src/terminal_key.h"
#include "virel_terminal/src/terminal_line.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace virel {

struct TerminalCursor {
    int row = 0;
    int column = 0;
    bool visible = true;
    bool blink = true;
    // 1 block, 2 underline, 3 bar.
    int shape = 1;
};

// What changed on screen since the view last looked: the rows to repaint (all of them after a scroll or a
// switch of screens) and whether the cursor moved.
struct TerminalDamage {
    bool all = false;
    std::vector<int> rows;
    bool cursorMoved = false;
    bool any() const { return all || !rows.empty() || cursorMoved; }
};

// The terminal emulator behind an SSH screen, without widgets: VT and xterm escape processing (libvterm's state
// layer), a screen of its own with a primary and an alternate buffer, the scroll-back of the primary one, and
// the input the terminal sends to the host (keys, typed text, pastes, and the answers the host asks for).
//
// Lines are numbered in one sequence across scroll-back and screen: a line keeps its number while output scrolls
// it from the screen into the scroll-back, so a selection follows its text. firstLine() is the oldest kept
// scroll-back line; screenTop() is screen row 0; the screen's last row is screenTop() + rows() - 1.
//
// Output from the host is written with write(); repaint on damaged() and read the changed rows with takeDamage(),
// at most once per frame. Everything runs on the owner's thread.
class TerminalModel : public QObject {
    Q_OBJECT
  public:
    TerminalModel(int columns, int rows, int maxScrollbackLines, QObject* parent = nullptr);
    ~TerminalModel() override;

    // Bytes from the host, UTF-8. A character split between two calls is held until its rest arrives;
    // malformed bytes show as U+FFFD.
    void write(QByteArrayView bytes);

    // Input for the host: typed keys, text, pastes and answers to the host's queries (device attributes,
    // cursor and status reports), one call per operation.
    void setOutputHandler(std::function<void(const QByteArray&)> handler) { onOutput_ = std::move(handler); }
    // Called with the new size in cells after every resize().
    void setResizeHandler(std::function<void(int columns, int rows)> handler) { onResize_ = std::move(handler); }

    // Sends the key's input with the modifiers; returns whether the key was consumed. Character keys without
    // Control or Alt are not: their text arrives through textInput.
    bool keyInput(TerminalKey key, bool ctrl, bool alt, bool shift);
    // Types the text unchanged.
    void textInput(const QString& text);
    // Nothing for an empty text; otherwise the first 8192 UTF-16 code units with CR LF and CR turned into LF,
    // wrapped in the bracketed-paste markers when the host switched that mode on, else typed with every LF
    // turned into CR.
    void paste(const QString& text);

    int columns() const;
    int rows() const;
    // Without reflow: fewer rows push the top lines into the scroll-back so the cursor row stays on screen,
    // more rows take them back.
    void resize(int columns, int rows);

    // Always on the screen.
    TerminalCursor cursor() const;
    bool isAlternateScreen() const;
    // DECSCNM: the whole screen in reverse video.
    bool isReverseVideo() const;
    QString title() const;

    // The screen row r (0 to rows() - 1) of the screen shown now.
    const TerminalLine& screenRow(int r) const;

    qint64 firstLine() const;
    qint64 screenTop() const;
    qint64 lastLine() const { return screenTop() + rows() - 1; }
    // Line n of the shared numbering, or null when it is not kept (trimmed away, or past the screen).
    const TerminalLine* line(qint64 n) const;

    int scrollbackLength() const;
    int maxScrollbackLines() const;
    // A lower limit drops the oldest scroll-back lines beyond it.
    void setMaxScrollbackLines(int lines);
    // Drops up to n of the oldest scroll-back lines; the screen is never trimmed.
    void dropOldestLines(int n);

    TerminalDamage takeDamage();

  signals:
    // The screen changed since the last takeDamage; emitted once until then.
    void damaged();
    void bell();
    void titleChanged();

  private:
    struct State;
    std::unique_ptr<State> d_;
    std::function<void(const QByteArray&)> onOutput_;
    std::function<void(int, int)> onResize_;

    void flushOutput();
    void signalDamage();
};

}  // namespace virel
