// Against the real Secret Service keyring that the test script starts (VIREL_TEST_KEYRING=1), and with child
// processes that are killed at the worst moments.
#include "app/data/database/qt_keychain_store.h"
#include "tests/data/database/support/db_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace virel::test {
namespace {

const QString kChild = QStringLiteral(VIREL_DB_TEST_CHILD);

QString uniqueService() {
    static std::atomic<int> n{0};
    return QStringLiteral("Velmora-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
}

class KeyringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(qgetenv("VIREL_TEST_KEYRING"), QByteArray("1"))
            << "needs the Secret Service keyring that scripts/test starts";
    }

    QTemporaryDir tmp;
    QString service = uniqueService();

    QString dir() const { return tmp.path() + QStringLiteral("/virel"); }
    QString sealed() const { return dir() + QStringLiteral("/virel.db.sealed"); }

    VirelDatabase::Options options() const {
        VirelDatabase::Options o;
        o.keyStore = std::make_shared<QtKeychainStore>(service);
        o.keyTimeout = std::chrono::milliseconds(20000);
        return o;
    }
    std::shared_ptr<VirelDatabase> open() { return await(VirelDatabase::open(dir(), options())); }

    QStringList folderIds(VirelDatabase& db) {
        QStringList ids;
        for (const auto& row : await(db.select("SELECT id FROM folders ORDER BY id"))) {
            ids.append(row.value("id").toString());
        }
        return ids;
    }

    std::unique_ptr<QProcess> startChild(const QString& mode, const QStringList& extra = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(kChild, QStringList{"--dir", dir(), "--service", service, "--mode", mode} + extra);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    // The next line the child prints, or "" when none comes in time.
    static QString lineFrom(QProcess& p, int timeoutMs = 30000) {
        QElapsedTimer t;
        t.start();
        while (!p.canReadLine() && t.elapsed() < timeoutMs && p.state() == QProcess::Running) p.waitForReadyRead(100);
        return QString::fromUtf8(p.readLine()).trimmed();
    }
    static void kill(QProcess& p, int sig) { ::kill(static_cast<pid_t>(p.processId()), sig); }
    static void killNow(QProcess& p) {
        kill(p, SIGKILL);
        p.waitForFinished(10000);
    }

    struct ScriptOutput {
        QStringList lines;
        QString errors;
    };
    // Runs a shell script in a session bus and an unlocked keyring of its own (the test script's with-keyring,
    // its files below this test's folder, which the script sees as $T), with the further variables.
    ScriptOutput runInOwnKeyring(const QString& script, const QList<QPair<QString, QString>>& variables,
                                 int timeoutMs) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VIREL_TEST_RUN_DIR", tmp.path());
        env.insert("T", tmp.path());
        for (const auto& [name, value] : variables) env.insert(name, value);
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        p.start("dbus-run-session", {"--", QStringLiteral(VIREL_WITH_KEYRING), "sh", "-c", script});
        EXPECT_TRUE(p.waitForFinished(timeoutMs));
        return {QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n'),
                QString::fromUtf8(p.readAllStandardError())};
    }
};

TEST_F(KeyringTest, TheKeyLivesInTheKeyringAndOpensTheVaultAgain) {
    QtKeychainStore store(service);
    EXPECT_EQ(await(store.read(QStringLiteral("vl.db.cipher.v1"))), std::nullopt);
    {
        auto db = open();
        await(db->execute("INSERT INTO folders(id, name) VALUES ('f1', 'kept')"));
        await(db->dispose());
    }
    const auto key = await(store.read(QStringLiteral("vl.db.cipher.v1")));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 44);
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});

    auto db = open();
    EXPECT_EQ(folderIds(*db), QStringList{QStringLiteral("f1")});
    await(db->dispose());
    EXPECT_EQ(await(store.read(QStringLiteral("vl.db.cipher.v1"))), key);
}

TEST_F(KeyringTest, ACommitSurvivesASigkillOnceItsSealRan) {
    auto child = startChild("commit-and-hold");
    ASSERT_EQ(lineFrom(*child), QStringLiteral("sealed"));
    killNow(*child);
    // The kill left the plain working file behind; the restart restores over it and finds the row.
    EXPECT_TRUE(fileExists(dir() + "/virel.db"));
    auto db = open();
    EXPECT_EQ(folderIds(*db), QStringList{QStringLiteral("committed")});
    await(db->dispose());
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
}

// Caught between writing the new sealed file and renaming it into place, a killed run leaves the previous
// sealed file whole. The new file's name is taken by a pipe of the test's own before that seal begins: the seal
// writes its new content into the pipe and blocks once the pipe is full, so the kill lands while the new file is
// being written, however fast the machine is.
TEST_F(KeyringTest, AKillDuringASealLeavesThePreviousSealedFileIntact) {
    auto child = startChild("big-then-commits", {"--mib", "32"});
    ASSERT_EQ(lineFrom(*child, 60000), QStringLiteral("sealed"));
    const QByteArray previous = readFile(sealed());
    const QByteArray temp = QFile::encodeName(sealed() + ".tmp");
    ASSERT_EQ(::mkfifo(temp.constData(), 0600), 0) << std::strerror(errno);
    // Open for reading before the seal opens it for writing, so that the seal's open does not wait.
    const int pipe = ::open(temp.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe, 0) << std::strerror(errno);
    child->write("\n");
    child->waitForBytesWritten();
    pollfd written{pipe, POLLIN, 0};
    // Bounded only so that a fault cannot hang the run.
    const bool sealing = ::poll(&written, 1, 60000) == 1;
    killNow(*child);
    // What a kill leaves of a real file: the start of the new content, under the temporary name.
    QByteArray partial;
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipe, buffer, sizeof buffer)) > 0;) partial.append(buffer, n);
    ::close(pipe);
    ::unlink(temp.constData());
    ASSERT_TRUE(sealing) << "the seal never began to write its new file";
    ASSERT_FALSE(partial.isEmpty());
    writeFile(QString::fromLocal8Bit(temp), partial);

    EXPECT_EQ(readFile(sealed()), previous);
    auto db = open();
    EXPECT_EQ(folderIds(*db), QStringList{QStringLiteral("big")});
    await(db->execute("INSERT INTO folders(id, name) VALUES ('after', 'restart')"));
    await(db->dispose());
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
}

TEST_F(KeyringTest, WithoutTheSessionBusTheOpenFailsClearlyAndLeavesNoFile) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tmp.path() + "/no-bus");
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(kChild, {"--dir", dir(), "--service", service, "--mode", "open"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(
        out.startsWith("error: Bad state: 本地库无法解封（设备密钥丢失或密封文件损坏）。请从备份恢复。详情: "
                       "Bad state: 无法读取设备密钥: "))
        << out.toStdString();
    EXPECT_TRUE(folderEntries(dir()).isEmpty());
}

// A keyring of its own (locking the shared one would disturb other tests): a locked collection answers "not
// found" through libsecret, and the open must fail without putting a new key in place of the real one.
TEST_F(KeyringTest, ALockedKeyringFailsTheOpenWithoutReplacingTheKey) {
    const QString script = QStringLiteral(R"sh(
set -u
"$CHILD" --dir "$DIR" --service "$SERVICE" --mode open
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
"$CHILD" --dir "$DIR" --service "$SERVICE" --mode open
)sh");
    const ScriptOutput out = runInOwnKeyring(script, {{"CHILD", kChild}, {"DIR", dir()}, {"SERVICE", service}}, 120000);
    const QStringList& lines = out.lines;
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString() << out.errors.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("opened"));
    EXPECT_EQ(lines[1],
              QStringLiteral("error: Bad state: 本地库无法解封（设备密钥丢失或密封文件损坏）。请从备份恢复。详情: "
                             "Bad state: 找不到设备密钥（钥匙环可能已锁定），密封库存在，未创建新密钥"));
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
}

// The program itself, in a session bus and keyring of its own: SIGTERM, SIGINT and SIGHUP end it through the
// normal quit path, so its last seal runs and no plain database file is left.
TEST_F(KeyringTest, QuitSignalsEndTheProgramWithItsVaultSealed) {
    const QString script = QStringLiteral(R"sh(
set -u
export LC_ALL=C
for sig in TERM INT HUP; do
  data="$T/data-$sig"
  XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$T/config-$sig" QT_QPA_PLATFORM=offscreen "$PROGRAM" >"$T/virel-$sig.log" 2>&1 &
  app=$!
  folder="$data/Velmora/virel"
  for i in $(seq 1 600); do [ -e "$folder/virel.db.sealed" ] && [ -e "$folder/virel.db" ] && break; sleep 0.1; done
  echo "$sig running: $(ls -A "$folder" | grep '^virel\.db' | grep -v '\.tmp$' | tr '\n' ' ')"
  kill -s "$sig" "$app"
  wait "$app"
  echo "$sig exit=$? left: $(ls -A "$folder" | grep '^virel\.db' | tr '\n' ' ')"
done
)sh");
    const ScriptOutput out = runInOwnKeyring(script, {{"PROGRAM", QStringLiteral(VIREL_DIST_DIR "/virel")}}, 240000);
    const QStringList& lines = out.lines;
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString() << out.errors.toStdString();
    for (int i = 0; i < 3; ++i) {
        const char* sig = i == 0 ? "TERM" : i == 1 ? "INT" : "HUP";
        EXPECT_EQ(lines[2 * i].trimmed(),
                  QStringLiteral("%1 running: virel.db virel.db-shm virel.db-wal virel.db.sealed").arg(sig));
        EXPECT_EQ(lines[2 * i + 1].trimmed(), QStringLiteral("%1 exit=0 left: virel.db.sealed").arg(sig))
            << readFile(tmp.path() + "/virel-" + sig + ".log").toStdString();
    }
}

}  // namespace
}  // namespace virel::test
