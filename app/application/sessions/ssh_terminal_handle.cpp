#include "app/application/sessions/ssh_terminal_handle.h"

#include <QElapsedTimer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>

namespace virel {

namespace {

// The shell was opened with this size (SshSftpAdapter::openShell); the view resizes both once it is laid out.
constexpr int kInitialColumns = 120;
constexpr int kInitialRows = 40;
// Output enters the terminal in pieces of this size until the turn's time is used up.
constexpr qsizetype kPieceBytes = 16 * 1024;
constexpr qint64 kSliceNanoseconds = 5'000'000;
// Once no more than this waits, the shell reads its next round while the terminal takes the rest, so that the
// terminal does not sit idle while the next round is read and decrypted: also as a round arrives, since a small
// round is all taken in one slice.
constexpr qsizetype kReadAheadBytes = 256 * 1024;

const QByteArray kDisconnected = QByteArrayLiteral("\r\n\x1b[38;2;255;92;92mDisconnected\x1b[0m\r\n");

// Marks the handle remote-closed when a write or resize fails, unless the handle is gone by then.
QCoro::Task<void> watchFailure(QFuture<void> done, std::weak_ptr<bool> alive, std::function<void()> onFailure) {
    try {
        co_await done;
    } catch (...) {
        if (!alive.expired()) onFailure();
    }
}

}  // namespace

SshTerminalHandle::SshTerminalHandle(std::shared_ptr<SshClient> client, QString fingerprint, QString host, int maxLines,
                                     int port, std::unique_ptr<SshShell> shell, QString username)
    : client_(std::move(client)),
      shell_(std::move(shell)),
      host_(std::move(host)),
      port_(port),
      username_(std::move(username)),
      fingerprint_(std::move(fingerprint)) {
    terminal_ = std::make_unique<TerminalModel>(kInitialColumns, kInitialRows, clampScrollbackLines(maxLines));
    controller_ = std::make_unique<TerminalSelection>(*terminal_);

    feeder_.setSingleShot(true);
    feeder_.setInterval(0);
    QObject::connect(&feeder_, &QTimer::timeout, [this] { feedSlice(); });

    listeners_ = std::make_unique<QObject>();
    if (shell_) {
        shell_->setPaced(true);
        QObject::connect(shell_.get(), &SshShell::stdoutReceived, listeners_.get(),
                         [this](const QByteArray& bytes) { onOutput(bytes, stdoutJoiner_); });
        QObject::connect(shell_.get(), &SshShell::stderrReceived, listeners_.get(),
                         [this](const QByteArray& bytes) { onOutput(bytes, stderrJoiner_); });
    }
    terminal_->setOutputHandler([this](const QByteArray& bytes) { onTerminalOutput(bytes); });
    terminal_->setResizeHandler([this](int columns, int rows) { onTerminalResize(columns, rows); });
    // The shell reports the end of its output and of its channel as one event.
    if (shell_) QObject::connect(shell_.get(), &SshShell::finished, listeners_.get(), [this] { markClosed(); });
    writeLocalBanner();
    if (!shell_ || shell_->isFinished()) markClosed();
}

SshTerminalHandle::~SshTerminalHandle() { dispose(); }

QString SshTerminalHandle::remoteLabel() const { return username_ + u'@' + host_ + u':' + QString::number(port_); }

QString SshTerminalHandle::shortenFingerprint(const QString& fingerprint) {
    const QString text = fingerprint.trimmed();
    if (text.size() < 25) return text;
    return text.left(12) + QChar(0x2026) + text.right(8);
}

int SshTerminalHandle::clampScrollbackLines(int lines) {
    return std::clamp(lines, minScrollbackLines, maxScrollbackLines);
}

void SshTerminalHandle::setOnChanged(std::function<void()> onChanged) {
    if (disposed_) return;
    onChanged_ = std::move(onChanged);
}

void SshTerminalHandle::setOnRemoteClosed(std::function<void()> onRemoteClosed) {
    if (disposed_) return;
    onRemoteClosed_ = std::move(onRemoteClosed);
}

void SshTerminalHandle::onOutput(QByteArray bytes, Utf8ChunkJoiner& joiner) {
    if (disposed_ || bytes.isEmpty()) return;
    // A new round: the shell waits for the next call of readMore.
    askedMore_ = false;
    // Pieces that never end inside a character: the terminal would lose it.
    for (QByteArray& piece : joiner.takePieces(std::move(bytes), kPieceBytes)) {
        pendingBytes_ += piece.size();
        pending_.push_back(std::move(piece));
    }
    // Even a chunk that was all held back is answered, so that the shell reads on.
    askForMore();
    if (!feeder_.isActive()) feeder_.start();
}

void SshTerminalHandle::askForMore() {
    if (shell_ && !askedMore_ && pendingBytes_ <= kReadAheadBytes) {
        askedMore_ = true;
        shell_->readMore();
    }
}

void SshTerminalHandle::feedSlice() {
    if (disposed_) return;
    QElapsedTimer turn;
    turn.start();
    while (!pending_.empty()) {
        const QByteArray piece = std::move(pending_.front());
        pending_.pop_front();
        terminal_->write(piece);
        if (disposed_) return;
        pendingBytes_ -= piece.size();
        if (turn.nsecsElapsed() >= kSliceNanoseconds) break;
    }
    askForMore();
    if (!pending_.empty()) feeder_.start();
}

void SshTerminalHandle::onTerminalOutput(const QByteArray& bytes) {
    if (disposed_ || remoteClosed_ || bytes.isEmpty()) return;
    writeToShell(bytes);
}

void SshTerminalHandle::writeToShell(QByteArray bytes) {
    watchFailure(shell_->write(std::move(bytes)), alive_, [this] { markClosed(); });
}

void SshTerminalHandle::onTerminalResize(int columns, int rows) {
    if (disposed_ || remoteClosed_ || !shell_) return;
    watchFailure(shell_->resize(columns, rows), alive_, [this] { markClosed(); });
}

void SshTerminalHandle::markClosed() {
    if (disposed_ || remoteClosed_) return;
    remoteClosed_ = true;
    // What the shell sent before it ended, a character cut off at the very end included, comes first.
    for (Utf8ChunkJoiner* joiner : {&stdoutJoiner_, &stderrJoiner_}) {
        QByteArray rest = joiner->flush();
        if (!rest.isEmpty()) {
            pendingBytes_ += rest.size();
            pending_.push_back(std::move(rest));
        }
    }
    pendingBytes_ += kDisconnected.size();
    pending_.push_back(kDisconnected);
    if (!feeder_.isActive()) feeder_.start();
    // Copies: a listener may clear or dispose what it was called from.
    if (onChanged_) {
        const std::function<void()> onChanged = onChanged_;
        onChanged();
    }
    if (onRemoteClosed_ && !disposed_) {
        const std::function<void()> onRemoteClosed = onRemoteClosed_;
        onRemoteClosed();
    }
}

void SshTerminalHandle::writeLocalBanner() {
    if (disposed_ || bannerWritten_) return;
    bannerWritten_ = true;
    QString banner = QStringLiteral("\x1b[38;2;91;184;255mConnected\x1b[0m  \x1b[1m") + remoteLabel() +
                     QStringLiteral("\x1b[0m\r\n");
    const QString shortFingerprint = fingerprintShort();
    if (!shortFingerprint.isEmpty()) {
        banner += QStringLiteral("\x1b[38;2;154;173;192mhost key\x1b[0m  \x1b[38;2;61;220;151m") + shortFingerprint +
                  QStringLiteral("\x1b[0m\r\n");
    }
    terminal_->write(banner.toUtf8());
}

void SshTerminalHandle::pasteInput(const QString& text) {
    if (disposed_ || remoteClosed_ || text.isEmpty()) return;
    terminal_->paste(text);
}

void SshTerminalHandle::applyScrollbackBudget(int lines) {
    if (disposed_) return;
    const int budget = clampScrollbackLines(lines);
    if (terminal_->scrollbackLength() > budget) terminal_->dropOldestLines(terminal_->scrollbackLength() - budget);
    if (terminal_->maxScrollbackLines() != budget) terminal_->setMaxScrollbackLines(budget);
}

void SshTerminalHandle::dispose() {
    if (disposed_) return;
    disposed_ = true;
    onChanged_ = {};
    onRemoteClosed_ = {};
    terminal_->setOutputHandler({});
    terminal_->setResizeHandler({});
    // A dispose may come from inside one of these listeners: they are cut here, their context goes with the
    // handle.
    if (shell_) QObject::disconnect(shell_.get(), nullptr, listeners_.get(), nullptr);
    feeder_.stop();
    pending_.clear();
    pendingBytes_ = 0;
    if (shell_) shell_->close();
    if (client_) client_->close();
}

}  // namespace virel
