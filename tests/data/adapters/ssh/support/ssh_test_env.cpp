#include "tests/data/adapters/ssh/support/ssh_test_env.h"

#include "tests/data/database/support/memory_key_store.h"
#include "tests/support/coro.h"
#include "tests/support/require_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <stdexcept>

namespace virel::test {

SshServerEnv SshServerEnv::load() {
    SshServerEnv e;
    e.host = requireEnv("VIREL_TEST_SSH_HOST");
    e.port = requireEnv("VIREL_TEST_SSH_PORT").toInt();
    e.hostKeyPub = requireEnv("VIREL_TEST_SSH_HOST_KEY");
    e.passwordUser = requireEnv("VIREL_TEST_SSH_PASSWORD_USER");
    e.password = requireEnv("VIREL_TEST_SSH_PASSWORD");
    e.keyUser = requireEnv("VIREL_TEST_SSH_KEY_USER");
    e.keyFile = requireEnv("VIREL_TEST_SSH_KEY_FILE");
    e.keyDir = requireEnv("VIREL_TEST_SSH_KEY_DIR");
    e.keyPassphrase = requireEnv("VIREL_TEST_SSH_KEY_PASSPHRASE");
    e.workDir = requireEnv("VIREL_TEST_SSH_WORK_DIR");
    e.sshdConfig = requireEnv("VIREL_TEST_SSH_CONFIG");
    return e;
}

QByteArray readFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString sha256OfFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

QString runProgram(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        throw std::runtime_error((program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                                  QString::fromLocal8Bit(p.readAllStandardError()))
                                     .toStdString());
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString keygenFingerprint(const QString& publicKeyFile) {
    // "256 SHA256:abc... comment (ED25519)"
    return runProgram(QStringLiteral("ssh-keygen"), {QStringLiteral("-lf"), publicKeyFile})
        .split(QLatin1Char(' '))
        .value(1);
}

int ownConnectionsTo(int port) {
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        const QString link = n > 0 ? QString::fromLatin1(target, n) : QString();
        if (link.startsWith(QLatin1String("socket:["))) inodes.insert(link.mid(8).chopped(1));
    }
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly)) return -1;
    int count = 0;
    const QString remoteSuffix = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& line : tcp.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        if (f.size() < 10 || f[0] == QLatin1String("sl")) continue;
        if (f[2].endsWith(remoteSuffix) && f[3] == QLatin1String("01") && inodes.contains(f[9])) ++count;
    }
    return count;
}

int freeLoopbackPort() {
    // Below the range the kernel hands out as the local ports of outgoing connections: a port of that range, free
    // when it was picked, can be the local port of another test's client by the time a server binds it (again, as
    // a private sshd does at each restart), and a connect to it while it is free can even meet itself.
    int low = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        low = QString::fromLatin1(range.readAll()).simplified().section(u' ', 0, 0).toInt();
    if (low <= 12000) low = 32768;
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(10000, low - 1);
    for (;;) {
        const int port = pick(random);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<quint16>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (free) return port;
    }
}

DecryptedSecret passwordSecret(const QString& password) { return {CredentialKind::password, password, std::nullopt}; }

DecryptedSecret keySecret(const QString& keyFile, std::optional<QString> passphrase) {
    return {CredentialKind::privateKey, QString::fromUtf8(readFileBytes(keyFile)), std::move(passphrase)};
}

void SshAdapterTest::SetUp() {
    env = SshServerEnv::load();
    ASSERT_TRUE(tmp.isValid());
    VirelDatabase::Options options;
    options.keyStore = std::make_shared<MemoryKeyStore>();
    db = await(VirelDatabase::open(tmp.path() + QStringLiteral("/virel"), options));
    repository = std::make_shared<SqliteCredentialRepository>(db);
    adapter = std::make_unique<SshSftpAdapter>(repository);
}

std::shared_ptr<SftpChannel> SshAdapterTest::openSftp() {
    sftpClient = connectKeyUser().client;
    return await(SftpChannel::open(sftpClient));
}

void SshAdapterTest::TearDown() {
    if (sftpClient) sftpClient->close();
    adapter.reset();
    repository.reset();
    if (db) await(db->dispose());
    // Every connection a test opened is closed and freed before the process ends.
    EXPECT_TRUE(SshClient::waitUntilAllClosed(std::chrono::seconds(15)));
}

QList<SshHostKey> SshAdapterTest::storedHostKeys() {
    QList<SshHostKey> keys;
    for (const DbRow& row : await(db->select(QStringLiteral("SELECT * FROM ssh_host_keys ORDER BY host, port")))) {
        keys.append(SshHostKey::fromMap(row));
    }
    return keys;
}

SshConnectionResult SshAdapterTest::connectKeyUser(int port, bool replace, const QString& approved) {
    return await(
        adapter->connect(env.host, port ? port : env.port, replace, keySecret(env.keyFile), env.keyUser, approved));
}

PrivateSshd::PrivateSshd(const SshServerEnv& env) : env_(env), port_(freeLoopbackPort()) {}

PrivateSshd::~PrivateSshd() { stop(); }

QString PrivateSshd::startWithNewKey(const QStringList& options) {
    stop();
    const QString key = dir_.filePath(QStringLiteral("host_%1").arg(++generation_));
    runProgram(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                              QStringLiteral("-N"), QString(), QStringLiteral("-f"), key});
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("-D"),
                          QStringLiteral("-f"),
                          env_.sshdConfig,
                          QStringLiteral("-E"),
                          dir_.filePath(QStringLiteral("sshd.log")),
                          QStringLiteral("-o"),
                          QStringLiteral("Port=%1").arg(port_),
                          QStringLiteral("-o"),
                          QStringLiteral("HostKey=") + key,
                          QStringLiteral("-o"),
                          QStringLiteral("PidFile=") + dir_.filePath(QStringLiteral("sshd.pid"))};
    for (const QString& option : options) arguments << QStringLiteral("-o") << option;
    process_->start(QStringLiteral("/usr/sbin/sshd"), arguments);
    if (!process_->waitForStarted()) throw std::runtime_error("sshd did not start");
    // Until it takes connections, or ends; the bound is only a safety net for a server that never does either.
    const auto listening = [this] {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port_));
        return probe.waitForConnected(30000);
    };
    if (waitUntil([&] { return process_->state() != QProcess::Running || listening(); }, 60000) &&
        process_->state() == QProcess::Running) {
        return keygenFingerprint(key + QStringLiteral(".pub"));
    }
    throw std::runtime_error("sshd did not listen: " +
                             readFileBytes(dir_.filePath(QStringLiteral("sshd.log"))).toStdString());
}

void PrivateSshd::stop() {
    if (!process_) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    process_.reset();
}

void PrivateSshd::pause() {
    if (!process_ || ::kill(static_cast<pid_t>(process_->processId()), SIGSTOP) != 0) {
        throw std::runtime_error("sshd could not be paused");
    }
}

void PrivateSshd::resume() {
    if (!process_ || ::kill(static_cast<pid_t>(process_->processId()), SIGCONT) != 0) {
        throw std::runtime_error("sshd could not be resumed");
    }
}

int PrivateSshd::acceptedLogins() const {
    int n = 0;
    for (const QByteArray& line : readFileBytes(dir_.filePath(QStringLiteral("sshd.log"))).split('\n')) {
        n += line.contains("Accepted ") ? 1 : 0;
    }
    return n;
}

namespace {
std::atomic<int> folderCounter{0};
}

RemoteFolder::RemoteFolder(const SshServerEnv& env, const QString& label) {
    const passwd* user = ::getpwnam(env.keyUser.toLocal8Bit().constData());
    if (!user) throw std::runtime_error("no such user: " + env.keyUser.toStdString());
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    path_ = QStringLiteral("%1/%2-%3-%4").arg(env.workDir, label).arg(::getpid()).arg(++folderCounter);
    makeDir(QString());
}

RemoteFolder::~RemoteFolder() { QDir(path_).removeRecursively(); }

void RemoteFolder::makeFile(const QString& name, const QByteArray& bytes, bool rootOwned) {
    const QString file = path_ + QLatin1Char('/') + name;
    writeFileBytes(file, bytes);
    if (!rootOwned && ::chown(QFile::encodeName(file).constData(), uid_, gid_) != 0) {
        throw std::runtime_error("chown failed");
    }
}

void RemoteFolder::makeDir(const QString& name) {
    const QString dir = name.isEmpty() ? path_ : path_ + QLatin1Char('/') + name;
    if (!QDir().mkpath(dir) || ::chown(QFile::encodeName(dir).constData(), uid_, gid_) != 0) {
        throw std::runtime_error("cannot make " + dir.toStdString());
    }
}

}  // namespace virel::test
