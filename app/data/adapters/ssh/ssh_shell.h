#pragma once

#include "app/data/adapters/ssh/ssh_client.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

struct SshShellChannel;

// The interactive shell of a connection, with its pseudo-terminal. Output arrives as signals on the UI thread;
// input and resizes go to the connection's thread in order. The remote end of the shell (exit, or a lost
// connection) emits finished() once.
class SshShell : public QObject {
    Q_OBJECT
  public:
    // Opens a session channel with a pseudo-terminal and starts the shell on it. Throws the client's error
    // (VirelException ssh_channel_failed) when the terminal or the shell is refused.
    static QCoro::Task<std::unique_ptr<SshShell>> open(std::shared_ptr<SshClient> client, QByteArray terminalType,
                                                       int columns, int rows);
    ~SshShell() override;

    // Each fails with the client's error when the channel is gone.
    QFuture<void> write(QByteArray bytes);
    QFuture<void> resize(int columns, int rows);

    // Ends the shell and frees its channel; the connection stays open. Idempotent.
    void close();

    // With pacing on, the shell reads its next round of output (at most 1 MiB per stream) only once the
    // consumer called readMore() after the last one arrived (even from its handler of that round), so a flood
    // never piles up in front of a slow consumer.
    void setPaced(bool paced) { paced_ = paced; }
    void readMore();

    bool isFinished() const { return finished_; }
    const std::shared_ptr<SshClient>& client() const { return client_; }

  signals:
    void stdoutReceived(const QByteArray& bytes);
    void stderrReceived(const QByteArray& bytes);
    void finished();

  private:
    SshShell(std::shared_ptr<SshClient> client, std::shared_ptr<SshShellChannel> channel);
    static QCoro::Task<void> pump(QPointer<SshShell> self, std::shared_ptr<SshClient> client,
                                  std::shared_ptr<SshShellChannel> channel);
    void markFinished();

    std::shared_ptr<SshClient> client_;
    std::shared_ptr<SshShellChannel> channel_;
    void openGate();

    bool finished_ = false;
    bool closed_ = false;
    bool paced_ = false;
    // readMore() came before the round it releases was waiting.
    bool released_ = false;
    // Finished by readMore() or close(): the waiting round goes on.
    std::shared_ptr<QPromise<void>> gate_;
};

}  // namespace virel
