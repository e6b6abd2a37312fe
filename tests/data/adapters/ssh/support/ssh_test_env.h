#pragma once

#include "app/data/adapters/ssh/decrypted_secret.h"
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"
#include "app/data/database/virel_database.h"
#include "app/data/repositories/sqlite_credential_repository.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace virel::test {

// The test sshd that scripts/test starts (scripts/lib/servers/sshd.sh). A missing variable fails the test.
struct SshServerEnv {
    QString host;
    int port = 0;
    QString hostKeyPub;
    QString passwordUser;
    QString password;
    QString keyUser;
    QString keyFile;
    QString keyDir;
    QString keyPassphrase;
    QString workDir;
    QString sshdConfig;

    static SshServerEnv load();
};

QByteArray readFileBytes(const QString& path);
void writeFileBytes(const QString& path, const QByteArray& bytes);
QString sha256Hex(const QByteArray& bytes);
QString sha256OfFile(const QString& path);
// The "SHA256:..." field of `ssh-keygen -lf` for a public key file.
QString keygenFingerprint(const QString& publicKeyFile);
// Runs a program to completion; fails the test when it cannot run or exits non-zero.
QString runProgram(const QString& program, const QStringList& arguments);
// This process's established TCP connections to the port on the loopback address.
int ownConnectionsTo(int port);
// A loopback port nothing is bound to, below the kernel's range for the local ports of outgoing connections.
int freeLoopbackPort();

DecryptedSecret passwordSecret(const QString& password);
DecryptedSecret keySecret(const QString& keyFile, std::optional<QString> passphrase = std::nullopt);

// The vault database on a temporary file, its credential repository as the host-key store, and the adapter.
class SshAdapterTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    QList<SshHostKey> storedHostKeys();
    SshConnectionResult connectKeyUser(int port = 0, bool replace = false, const QString& approved = {});
    // A key-user connection and its SFTP channel, kept for the test.
    std::shared_ptr<SftpChannel> openSftp();

    SshServerEnv env;
    QTemporaryDir tmp;
    std::shared_ptr<VirelDatabase> db;
    std::shared_ptr<SqliteCredentialRepository> repository;
    std::unique_ptr<SshSftpAdapter> adapter;
    std::shared_ptr<SshClient> sftpClient;
};

// An sshd of the test's own on a port of its own, whose host key can be switched by restarting it on the same
// port, for the cases where the server's key must change under a client.
class PrivateSshd {
  public:
    explicit PrivateSshd(const SshServerEnv& env);
    ~PrivateSshd();
    // Generates a new ed25519 host key and (re)starts the server with it and the further sshd options
    // ("Name=value"); returns the key's fingerprint.
    QString startWithNewKey(const QStringList& options = {});
    void stop();
    int port() const { return port_; }
    // Stops and resumes the listening server (SIGSTOP, SIGCONT): while paused, a client's TCP connect still
    // completes, and its handshake waits for the server's first word.
    void pause();
    void resume();
    // The logins the server accepted since it was first started ("Accepted ..." lines of its log).
    int acceptedLogins() const;

  private:
    const SshServerEnv& env_;
    QTemporaryDir dir_;
    int port_ = 0;
    int generation_ = 0;
    std::unique_ptr<QProcess> process_;
};

// A folder below the server's work folder that belongs to the key user, removed afterwards.
class RemoteFolder {
  public:
    RemoteFolder(const SshServerEnv& env, const QString& label);
    ~RemoteFolder();
    const QString& path() const { return path_; }
    // A file owned by the key user, or by root when rootOwned.
    void makeFile(const QString& name, const QByteArray& bytes, bool rootOwned = false);
    void makeDir(const QString& name);

  private:
    QString path_;
    unsigned uid_ = 0, gid_ = 0;
};

}  // namespace virel::test
