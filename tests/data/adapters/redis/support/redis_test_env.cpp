/*
 * Gives the Redis tests their two sides: a raw hiredis client that looks at a real server
 * independently of the adapter, and a fake peer whose replies a test can delay or choose.
 * RedisAdapterTest resets both real servers before a test and waits for the connections to close
 * after it. The fake peer works through Qt signals, so it answers only while the event loop of its
 * thread runs.
 */
#include "tests/data/adapters/redis/support/redis_test_env.h"

#include "app/data/adapters/db/db_worker_connection.h"
#include "tests/support/require_env.h"

#include <QTcpSocket>

#include <hiredis/hiredis.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace virel::test {
namespace {

// Copies a reply into Qt values, going down into arrays. Nil has no case of its own and ends in
// the default as a null QVariant; an error throws, even from inside an array.
QVariant rawValue(const redisReply* reply) {
    switch (reply->type) {
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            return QByteArray(reply->str, static_cast<qsizetype>(reply->len));
        case REDIS_REPLY_INTEGER:
            return static_cast<qlonglong>(reply->integer);
        case REDIS_REPLY_ARRAY: {
            QVariantList items;
            for (size_t i = 0; i < reply->elements; ++i) items.append(rawValue(reply->element[i]));
            return items;
        }
        case REDIS_REPLY_ERROR:
            throw std::runtime_error(std::string(reply->str, reply->len));
        default:
            return {};
    }
}

// Reads one complete multi-bulk command from the front of buffer and removes it; false while incomplete.
bool takeCommand(QByteArray& buffer, QList<QByteArray>& command) {
    // The buffer is changed only once a whole command has been read, so on false the caller can
    // keep it, append more bytes and start over. For "*1\r\n$4\r\nPING\r\n" the position moves 4,
    // 8, 14, and 14 bytes are removed.
    command.clear();
    qsizetype at = 0;
    const auto line = [&buffer, &at](QByteArray& out) {
        const qsizetype end = buffer.indexOf("\r\n", at);
        if (end < 0) return false;
        out = buffer.mid(at, end - at);
        at = end + 2;
        return true;
    };
    QByteArray header;
    if (!line(header) || !header.startsWith('*')) return false;
    const int count = header.mid(1).toInt();
    for (int i = 0; i < count; ++i) {
        QByteArray size;
        if (!line(size) || !size.startsWith('$')) return false;
        const int n = size.mid(1).toInt();
        // The two extra bytes are the line break after the argument; without them the command is
        // still incomplete.
        if (buffer.size() < at + n + 2) return false;
        command.append(buffer.mid(at, n));
        at += n + 2;
    }
    buffer.remove(0, at);
    return true;
}

}  // namespace

RedisServerEnv RedisServerEnv::load() {
    RedisServerEnv e;
    e.host = requireEnv("VIREL_TEST_REDIS_HOST");
    e.port = requireEnv("VIREL_TEST_REDIS_PORT").toInt();
    e.password = requireEnv("VIREL_TEST_REDIS_PASSWORD");
    e.openPort = requireEnv("VIREL_TEST_REDIS_OPEN_PORT").toInt();
    return e;
}

RawRedis::RawRedis(const QString& host, int port, const QString& password) {
    context_ = redisConnect(host.toUtf8().constData(), port);
    if (!context_ || context_->err) {
        // The text is copied before the context is freed because errstr is stored inside it.
        const std::string text = context_ ? context_->errstr : "no context";
        // The destructor does not run for a constructor that throws, so the context is released
        // here.
        if (context_) redisFree(context_);
        throw std::runtime_error("cannot reach the test Redis server: " + text);
    }
    if (!password.isEmpty()) call({"AUTH", password.toUtf8()});
}

RawRedis::~RawRedis() {
    if (context_) redisFree(context_);
}

QVariant RawRedis::call(const QList<QByteArray>& arguments) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const QByteArray& a : arguments) {
        argv.push_back(a.constData());
        // Explicit lengths let arguments carry zero bytes. The pointers refer to the caller's
        // arrays, which outlive the call.
        lengths.push_back(static_cast<size_t>(a.size()));
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    if (!reply) throw std::runtime_error(std::string("test Redis client failed: ") + context_->errstr);
    // Ownership is taken before the conversion because rawValue throws on an error reply, and the
    // reply must be freed then too.
    std::unique_ptr<redisReply, void (*)(void*)> owned(reply, freeReplyObject);
    return rawValue(reply);
}

qlonglong RawRedis::integer(const QList<QByteArray>& arguments) {
    const QVariant value = call(arguments);
    // Without this check a nil or text reply would turn into a number, often 0, and pass for a
    // real count.
    if (value.typeId() != QMetaType::LongLong) throw std::runtime_error("not an integer reply");
    return value.toLongLong();
}

qlonglong RawRedis::commandCalls(const QString& name) {
    const QByteArray stats = call({"INFO", "commandstats"}).toByteArray();
    // Including ":calls=" makes the name match whole, so "get" does not pick up the line of
    // "getex". From "cmdstat_scan:calls=3,usec=40" the code below takes 3.
    const QByteArray prefix = "cmdstat_" + name.toUtf8() + ":calls=";
    for (const QByteArray& line : stats.split('\n')) {
        if (!line.startsWith(prefix)) continue;
        return line.mid(prefix.size()).split(',').value(0).toLongLong();
    }
    // A command that has not run since the reset has no line, which means zero calls and not a
    // failure.
    return 0;
}

qlonglong RawRedis::infoField(const QString& section, const QString& field) {
    const QByteArray info = call({"INFO", section.toUtf8()}).toByteArray();
    const QByteArray prefix = field.toUtf8() + ':';
    for (const QByteArray& line : info.split('\n')) {
        // INFO lines end in "\r\n" and the split removes just the "\n", so the rest is trimmed
        // before the conversion.
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().toLongLong();
    }
    throw std::runtime_error("no INFO field " + field.toStdString());
}

FakeRedisPeer::FakeRedisPeer() {
    if (!server_.listen(QHostAddress::LocalHost)) throw std::runtime_error("fake peer cannot listen");
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { ++disconnections_; });
        }
    });
}

void FakeRedisPeer::serve(QTcpSocket* socket) {
    // A command may arrive in pieces. The unread rest is kept on the socket itself, so connections
    // do not mix their bytes.
    QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
    QList<QByteArray> command;
    while (takeCommand(buffer, command)) {
        ++seen_;
        const QByteArray name = command.value(0).toUpper();
        QByteArray reply = name == "PING" ? QByteArrayLiteral("+PONG\r\n") : QByteArrayLiteral("+OK\r\n");
        // The prepared answer is used once and then cleared. AUTH and PING leave it in place, so
        // it survives the handshake of a connect.
        if (!answer_.isEmpty() && name != "PING" && name != "AUTH") reply = std::exchange(answer_, {});
        if (holding_) {
            // The reply is fixed when the command arrives; holding delays only the sending.
            held_.append({socket, reply});
        } else {
            socket->write(reply);
        }
    }
    socket->setProperty("pending", buffer);
}

void FakeRedisPeer::hold(bool on) {
    holding_ = on;
    if (on) return;
    for (const auto& [socket, reply] : held_) socket->write(reply);
    held_.clear();
}

void FakeRedisPeer::stop() {
    server_.close();
    // Sockets from nextPendingConnection are children of the server, so this finds them without a
    // list of its own.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->abort();
}

void RedisAdapterTest::SetUp() {
    env = RedisServerEnv::load();
    raw = std::make_unique<RawRedis>(env.host, env.port, env.password);
    rawOpen = std::make_unique<RawRedis>(env.host, env.openPort);
    for (RawRedis* r : {raw.get(), rawOpen.get()}) {
        r->call({"FLUSHALL"});
        // Resetting the counters last also wipes the calls made by this setup, so commandCalls
        // starts from zero.
        r->call({"CONFIG", "RESETSTAT"});
    }
    adapter = std::make_unique<RedisAdapter>();
}

void RedisAdapterTest::TearDown() {
    // TearDown runs even when SetUp failed, and the adapter may not exist then.
    if (adapter) await(adapter->close());
    adapter.reset();
    // Every connection a test opened, a failed or overtaken one included, is closed and freed by now.
    EXPECT_TRUE(DbWorkerConnection::waitUntilAllClosed(std::chrono::seconds(15)));
}

void RedisAdapterTest::connectWithPassword() { await(adapter->connect(env.host, env.password, env.port)); }

QVariant RedisAdapterTest::run(const QStringList& arguments) { return await(adapter->command(arguments)); }

}  // namespace virel::test
