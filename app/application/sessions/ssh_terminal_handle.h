#pragma once

#include "app/data/adapters/ssh/ssh_client.h"
#include "app/data/adapters/ssh/ssh_shell.h"
#include "virel_terminal/src/terminal_model.h"
#include "virel_terminal/src/terminal_selection.h"
#include "virel_terminal/src/utf8_chunk_joiner.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace virel {

// An SSH shell bound to a terminal emulator: the object through which the SSH screen, the operations
// assistant and the host-metrics probe reach one live shell. The session manager owns it (shared, so that a
// screen, a probe or a transfer may still hold it after a dispose: every call then does nothing).
//
// The shell's output enters the terminal in slices of a few milliseconds per turn of the event loop, and the
// shell reads its next round whenever no more than 256 KiB wait here: at once when a round that small arrives,
// else once the terminal has taken all but 256 KiB of it. The terminal thus takes one round while the next is
// read and decrypted, a flood never freezes the UI, and no more than one round (1 MiB per stream) and those
// 256 KiB ever wait here. A UTF-8 character split between two reads of a stream is joined before it reaches the
// terminal, for standard output and standard error apart.
//
// Everything runs on the UI thread.
class SshTerminalHandle {
  public:
    static constexpr int minScrollbackLines = 500;
    static constexpr int maxScrollbackLines = 8000;

    SshTerminalHandle(std::shared_ptr<SshClient> client, QString fingerprint, QString host, int maxLines, int port,
                      std::unique_ptr<SshShell> shell, QString username);
    ~SshTerminalHandle();
    SshTerminalHandle(const SshTerminalHandle&) = delete;
    SshTerminalHandle& operator=(const SshTerminalHandle&) = delete;

    const std::shared_ptr<SshClient>& client() const { return client_; }
    SshShell* shell() const { return shell_.get(); }
    const QString& host() const { return host_; }
    int port() const { return port_; }
    const QString& username() const { return username_; }
    const QString& fingerprint() const { return fingerprint_; }

    // The emulator with the screen and scroll-back of this session, and its selection controller, shared with
    // the terminal view.
    TerminalModel& terminal() { return *terminal_; }
    TerminalSelection& controller() { return *controller_; }

    bool isDisposed() const { return disposed_; }
    // The remote side is gone: input, pastes and resizes are dropped; the screen stays readable.
    bool isRemoteClosed() const { return remoteClosed_; }
    bool isBannerWritten() const { return bannerWritten_; }

    // username "@" host ":" port
    QString remoteLabel() const;
    // The fingerprint without surrounding blanks; under 25 characters whole, else its first 12 characters,
    // "…" and its last 8.
    QString fingerprintShort() const { return shortenFingerprint(fingerprint_); }
    static QString shortenFingerprint(const QString& fingerprint);
    static int clampScrollbackLines(int lines);

    // The single change listener (the last setter wins; an empty function clears it). Called once when the
    // remote side is gone.
    void setOnChanged(std::function<void()> onChanged);
    // The owner's listener (the session manager's), apart from the screen's: called once when the remote side
    // is gone, after the change listener.
    void setOnRemoteClosed(std::function<void()> onRemoteClosed);

    // Hands the text to the emulator's paste, which sends it to the shell. Nothing when disposed, remote-closed
    // or empty; a failed write marks the handle remote-closed.
    void pasteInput(const QString& text);
    // Clamps to 500..8000 lines, drops the oldest scroll-back lines beyond that and sets the limit. Nothing
    // after dispose.
    void applyScrollbackBudget(int lines);
    // Releases everything, once: callbacks and listeners go, then the shell and the client are closed.
    void dispose();

    // Output bytes received and not yet written into the terminal.
    qsizetype pendingOutputBytes() const { return pendingBytes_; }

  private:
    void onOutput(QByteArray bytes, Utf8ChunkJoiner& joiner);
    void feedSlice();
    // Lets the shell read its next round, once per round, when no more than 256 KiB wait.
    void askForMore();
    void onTerminalOutput(const QByteArray& bytes);
    void onTerminalResize(int columns, int rows);
    void markClosed();
    void writeLocalBanner();
    void writeToShell(QByteArray bytes);

    std::shared_ptr<SshClient> client_;
    std::unique_ptr<SshShell> shell_;
    QString host_;
    int port_;
    QString username_;
    QString fingerprint_;
    std::unique_ptr<TerminalModel> terminal_;
    std::unique_ptr<TerminalSelection> controller_;
    // Owns the shell listeners; deleting it cancels them.
    std::unique_ptr<QObject> listeners_;
    bool disposed_ = false;
    bool remoteClosed_ = false;
    bool bannerWritten_ = false;
    std::function<void()> onChanged_;
    std::function<void()> onRemoteClosed_;

    Utf8ChunkJoiner stdoutJoiner_;
    Utf8ChunkJoiner stderrJoiner_;
    std::deque<QByteArray> pending_;
    qsizetype pendingBytes_ = 0;
    // readMore was called since the shell's last round arrived.
    bool askedMore_ = false;
    QTimer feeder_;
    // Outlives nothing: write completions check it before touching the handle.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace virel
