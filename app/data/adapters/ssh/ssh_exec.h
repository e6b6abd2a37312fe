#pragma once

#include "app/data/adapters/ssh/ssh_client.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace virel {

// Output kept of one command; what it prints beyond this is read and dropped.
inline constexpr qsizetype kSshExecOutputLimit = 1 << 20;

// How long the caller of a command stopped at its limit waits for the command to end, and how often the stop
// signal is sent within that time.
inline constexpr std::chrono::milliseconds kSshExecStopLimit{2000};
inline constexpr std::chrono::milliseconds kSshExecSignalInterval{200};
// A command that has not ended by then is signalled on without the caller, this often, until this much later;
// then its channel is freed regardless (a server that refuses the stop signal, as sshd does on root logins).
inline constexpr std::chrono::milliseconds kSshExecLingerLimit{60000};
inline constexpr std::chrono::milliseconds kSshExecLingerInterval{1000};

// Runs one command on the open connection, without a pseudo-terminal, and returns what it printed on standard
// output (standard error is dropped) once it ends. Reading happens on the connection's thread in rounds that
// give way to every queued job, as the shell's output does, so a slow command never stalls the terminal.
//
// When the whole output has not arrived within `limit`, the command is stopped (the server is asked to kill it,
// since an OpenSSH server keeps counting the session of a running command against its session limit even after
// the client closed the channel), its channel is freed, and the call fails with code timeout. Failures of the
// client pass on unchanged (VirelException ssh_channel_failed, or Worker::closedError() on a closed connection).
QCoro::Task<QByteArray> sshExec(std::shared_ptr<SshClient> client, QByteArray command, std::chrono::milliseconds limit);

}  // namespace virel
