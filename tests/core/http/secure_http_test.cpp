#include "app/core/http/secure_http.h"
#include "app/core/http/secure_http_client.h"
#include "app/core/http/secure_http_errors.h"
#include "tests/core/http/https_test_server.h"
#include "tests/support/coro.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace virel {
namespace {

using namespace std::chrono_literals;

// Two self-signed certificates: the first is made a trust anchor of this process (as a real CA-issued one would
// be), the second is trusted by nobody.
class SecureHttpTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        trusted_ = new test::TestCertificate(test::makeSelfSignedCertificate());
        untrusted_ = new test::TestCertificate(test::makeSelfSignedCertificate());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(trusted_->certificate);
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    static void TearDownTestSuite() {
        delete trusted_;
        delete untrusted_;
    }

    static SecureHttpConfig config(QSet<QString> pins = {}, bool largeDownload = false) {
        SecureHttpConfig c;
        c.pins = std::move(pins);
        c.forLargeDownload = largeDownload;
        c.connectTimeout = 3s;
        return c;
    }
    static QNetworkRequest request(const char* scheme, quint16 port, const char* path = "/") {
        return QNetworkRequest(
            QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(scheme)).arg(port).arg(QLatin1String(path))));
    }

    struct Outcome {
        std::optional<HttpResponse> response;
        QString failure;  // "tls: ..." or "connection: ..." or another error's text
    };
    // A failure as "tls: ...", "connection: ..." or another error's text; empty for none.
    static QString failureText(std::exception_ptr failure) {
        if (!failure) return {};
        try {
            std::rethrow_exception(failure);
        } catch (const TlsError& e) {
            return QStringLiteral("tls: ") + e.message();
        } catch (const HttpTimeoutError& e) {
            return QStringLiteral("timeout: ") + e.message();
        } catch (const ResponseTooLargeError& e) {
            return QStringLiteral("too large: ") + e.message();
        } catch (const ConnectionError& e) {
            return QStringLiteral("connection: ") + e.message();
        } catch (const std::exception& e) {
            return errorText(e);
        }
    }
    static Outcome fetch(SecureHttpClient& client, QNetworkRequest req, QByteArray verb = "GET", QByteArray body = {},
                         HttpLimits limits = {}) {
        Outcome o;
        try {
            o.response = test::await(client.fetch(std::move(req), std::move(verb), std::move(body), limits));
        } catch (...) {
            o.failure = failureText(std::current_exception());
        }
        return o;
    }

    static test::TestCertificate* trusted_;
    static test::TestCertificate* untrusted_;
};
test::TestCertificate* SecureHttpTest::trusted_ = nullptr;
test::TestCertificate* SecureHttpTest::untrusted_ = nullptr;

TEST_F(SecureHttpTest, TheRightPinPassesOnNewAndKeptAliveConnections) {
    test::HttpsTestServer server(*trusted_);
    SecureHttpClient client(config({trusted_->sha256, QStringLiteral("00ff")}));
    for (int i = 0; i < 3; ++i) {
        const Outcome o = fetch(client, request("https", server.port()));
        ASSERT_TRUE(o.response) << o.failure.toStdString();
        EXPECT_EQ(o.response->status, 200);
        EXPECT_EQ(o.response->body, "hello");
    }
    EXPECT_EQ(server.requests(), 3);
    EXPECT_EQ(server.connections(), 1);  // the later requests went over the kept-alive connection
}

TEST_F(SecureHttpTest, AWrongPinIsRefusedBeforeAnyRequestByteIsSent) {
    test::HttpsTestServer server(*trusted_);
    SecureHttpClient client(config({QString(64, QLatin1Char('a'))}));
    for (int i = 0; i < 2; ++i) {
        QNetworkReply* reply = test::await(client.start(request("https", server.port())));
        int sent = 0, encrypted = 0;
        QObject::connect(reply, &QNetworkReply::requestSent, [&] { ++sent; });
        QObject::connect(reply, &QNetworkReply::encrypted, [&] { ++encrypted; });
        ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(encrypted, 1);  // the handshake itself went through
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(failureText(SecureHttpClient::transportFailure(reply)),
                  QStringLiteral("tls: certificate pin mismatch"));
        delete reply;
    }
    EXPECT_EQ(server.connections(), 2);  // the refused connection was closed, not kept for the next request
    EXPECT_EQ(server.requestBytes(), 0);
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(fetch(client, request("https", server.port())).failure, QStringLiteral("tls: certificate pin mismatch"));
}

TEST_F(SecureHttpTest, PinsRequireHttps) {
    test::HttpsTestServer server(*trusted_);
    SecureHttpClient client(config({trusted_->sha256}));
    EXPECT_EQ(fetch(client, request("http", server.port())).failure, QStringLiteral("tls: HTTPS required"));
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(SecureHttpTest, CertificateValidationFailuresAreAlwaysRefused) {
    test::HttpsTestServer server(*untrusted_);
    // Without pins a self-signed certificate fails validation; with its pin it still does: a pin adds a check,
    // it never replaces one.
    for (const QSet<QString>& pins : {QSet<QString>{}, QSet<QString>{untrusted_->sha256}}) {
        SecureHttpClient client(config(pins));
        const Outcome o = fetch(client, request("https", server.port()));
        EXPECT_FALSE(o.response);
        EXPECT_TRUE(o.failure.startsWith(QLatin1String("tls: "))) << o.failure.toStdString();
    }
    EXPECT_EQ(server.requestBytes(), 0);

    // The trusted server still works without pins.
    test::HttpsTestServer good(*trusted_);
    SecureHttpClient client(config());
    EXPECT_TRUE(fetch(client, request("https", good.port())).response);
}

TEST_F(SecureHttpTest, AServerThatNeverAnswersTheHandshakeHitsTheConnectTimeOut) {
    test::SilentTcpServer silent;
    // A client bound to an hour, waiting on the same server since before: it still waits when the other gives
    // up, so what ends the other's wait is its own bound, not some limit of Qt's or a default.
    SecureHttpConfig patientConfig = config();
    patientConfig.connectTimeout = 1h;
    SecureHttpClient patient(patientConfig);
    QNetworkReply* waiting = test::await(patient.start(request("https", silent.port())));
    ASSERT_TRUE(silent.waitForNewConnection(60000));

    SecureHttpConfig c = config();
    c.connectTimeout = 300ms;
    SecureHttpClient client(c);
    QElapsedTimer t;
    t.start();
    QNetworkReply* reply = test::await(client.start(request("https", silent.port())));
    // The time-out fires on this thread's event loop, which turns again only once the connection has reached
    // the server: it is the handshake that the time-out ends, however slow the connect.
    ASSERT_TRUE(silent.waitForNewConnection(60000));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }, 60000));
    EXPECT_EQ(failureText(SecureHttpClient::transportFailure(reply)),
              QStringLiteral("timeout: HTTP connection timed out"));
    EXPECT_GE(t.elapsed(), 250);  // never before its bound
    EXPECT_FALSE(waiting->isFinished());
    EXPECT_EQ(silent.connections(), 2);
    delete reply;
    delete waiting;
}

TEST_F(SecureHttpTest, LargeDownloadsUseAtMostFourConnectionsPerHost) {
    test::HttpsTestServer server(*trusted_);
    // Every answer is held back, so the requests that got a connection are all in flight at once however slowly
    // their connections come up, and the others wait in the client for a free one.
    server.holdAnswers();
    SecureHttpClient client(config({}, true));
    std::vector<QCoro::Task<QNetworkReply*>> starts;
    for (int i = 0; i < 7; ++i) starts.push_back(client.start(request("https", server.port())));
    const int limit = SecureHttpClient::kLargeDownloadConnectionsPerHost;
    ASSERT_TRUE(test::waitUntil([&] { return server.requests() >= limit; }, 20000));
    EXPECT_EQ(std::count_if(starts.begin(), starts.end(), [](const auto& s) { return s.isReady(); }), limit)
        << "requests beyond the limit were sent";

    server.releaseAnswers();
    int ok = 0;
    for (QCoro::Task<QNetworkReply*>& starting : starts) {
        QNetworkReply* reply = test::await(std::move(starting));
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }, 20000));
        if (reply->readAll() == "hello") ++ok;
        delete reply;
    }
    EXPECT_EQ(ok, 7);
    EXPECT_EQ(server.maxInFlight(), limit);
    EXPECT_LE(server.connections(), limit);
}

TEST_F(SecureHttpTest, RedirectsAreAnswersAndNeverFollowed) {
    test::HttpsTestServer elsewhere(*trusted_);
    test::HttpsTestServer server(*trusted_);
    SecureHttpClient client(config());
    const QByteArray location = QStringLiteral("https://127.0.0.1:%1/taken").arg(elsewhere.port()).toLatin1();
    struct Case {
        int status;
        QByteArray verb;
    };
    // A 307 would re-send the PUT's body and authorization to the other origin, a 302 turn it into a GET there.
    for (const Case& c : {Case{302, "PUT"}, Case{307, "PUT"}, Case{301, "GET"}, Case{308, "GET"}}) {
        server.setAnswer("HTTP/1.1 " + QByteArray::number(c.status) + " Moved\r\nLocation: " + location +
                         "\r\nContent-Length: 2\r\n\r\nno");
        QNetworkRequest req = request("https", server.port());
        req.setRawHeader("authorization", "Bearer secret");
        const Outcome o = fetch(client, req, c.verb, c.verb == "PUT" ? QByteArray("vault") : QByteArray());
        ASSERT_TRUE(o.response) << c.status << " " << o.failure.toStdString();
        EXPECT_EQ(o.response->status, c.status);
        EXPECT_EQ(o.response->body, "no");
    }
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST_F(SecureHttpTest, ATrustAnchorFileAddsToValidationAndPins) {
    QTemporaryDir dir;
    const QString anchors = dir.filePath(QStringLiteral("anchors.pem"));
    QFile file(anchors);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::makeSelfSignedCertificate().certificate.toPem() + untrusted_->certificate.toPem());
    file.close();
    test::HttpsTestServer server(*untrusted_);
    const auto withAnchors = [&](QSet<QString> pins) {
        SecureHttpConfig c = config(std::move(pins));
        c.trustAnchorFile = anchors;
        return c;
    };
    {
        SecureHttpClient client(withAnchors({}));
        const Outcome o = fetch(client, request("https", server.port()));
        ASSERT_TRUE(o.response) << o.failure.toStdString();
        EXPECT_EQ(o.response->body, "hello");
    }
    // Read once: the file is gone, and a new client still trusts what it held.
    ASSERT_TRUE(QFile::remove(anchors));
    {
        SecureHttpClient client(withAnchors({untrusted_->sha256}));
        EXPECT_TRUE(fetch(client, request("https", server.port())).response);
    }
    {
        SecureHttpClient client(withAnchors({trusted_->sha256}));
        EXPECT_EQ(fetch(client, request("https", server.port())).failure,
                  QStringLiteral("tls: certificate pin mismatch"));
    }
    // The anchors belong to the client that names them, not to the process.
    SecureHttpClient plain(config());
    EXPECT_TRUE(fetch(plain, request("https", server.port())).failure.startsWith(QLatin1String("tls: ")));

    // A file without a certificate refuses every request rather than trusting the system's anchors alone.
    const QString empty = dir.filePath(QStringLiteral("empty.pem"));
    QFile emptyFile(empty);
    ASSERT_TRUE(emptyFile.open(QIODevice::WriteOnly));
    emptyFile.write("not a certificate\n");
    emptyFile.close();
    SecureHttpConfig broken = config();
    broken.trustAnchorFile = empty;
    SecureHttpClient refusing(broken);
    test::HttpsTestServer good(*trusted_);
    EXPECT_EQ(fetch(refusing, request("https", good.port())).failure,
              QStringLiteral("tls: no certificate in trust anchor file ") + empty);
    EXPECT_EQ(good.connections(), 0);
}

TEST_F(SecureHttpTest, AnswersAreBoundedInSizeAndTime) {
    const QByteArray kb(1000, 'x');
    const QByteArray chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + kb + "\r\n3e8\r\n" + kb + "\r\n0\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray answer;
        HttpLimits limits;
        QString failure;  // empty: a 200 with the body
    };
    const QString tooLarge = QStringLiteral("too large: HTTP answer larger than 1500 bytes");
    const Case cases[] = {
        {"declared too large",
         "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + kb,
         {.maxBodyBytes = 1500},
         tooLarge},
        {"grows too large", chunked, {.maxBodyBytes = 1500}, tooLarge},
        {"at the bound", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + kb, {.maxBodyBytes = 1000}, {}},
        {"unbounded", chunked, {}, {}},
        {"stalls in the body",
         "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + kb,
         {.idleTimeout = 300ms},
         QStringLiteral("timeout: HTTP transfer stalled")},
        {"stalls before the head",
         "HTTP/1.1 200 OK\r\nContent-Le",
         {.headTimeout = 300ms},
         QStringLiteral("timeout: HTTP answer timed out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HttpsTestServer server(*trusted_);
        server.setAnswer(c.answer);
        SecureHttpClient client(config());
        QElapsedTimer t;
        t.start();
        const Outcome o = fetch(client, request("https", server.port()), "GET", {}, c.limits);
        EXPECT_EQ(o.failure, c.failure);
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(o.response);
            EXPECT_EQ(o.response->body.size(), c.answer.count('x'));
        }
        if (c.failure.startsWith(QLatin1String("timeout"))) {
            EXPECT_GE(t.elapsed(), 250);  // never before its bound
        }
    }
}

TEST_F(SecureHttpTest, AnAnswerCutShortIsATransportFailureNotAResponse) {
    test::HttpsTestServer server(*trusted_);
    server.setAnswer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
    server.setCloseAfterAnswer(true);
    SecureHttpClient client(config());
    const Outcome o = fetch(client, request("https", server.port()));
    EXPECT_FALSE(o.response) << o.response->body.toStdString();
    EXPECT_TRUE(o.failure.startsWith(QLatin1String("connection: "))) << o.failure.toStdString();
}

TEST_F(SecureHttpTest, CancelEndsARequestAtOnceStalledOrWaiting) {
    test::HttpsTestServer server(*trusted_);
    SecureHttpClient client(config());
    // Stalled in the body: the head came, the rest never will; and waiting for a head that never comes.
    for (bool headArrives : {true, false}) {
        SCOPED_TRACE(headArrives);
        if (headArrives) {
            server.setAnswer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        } else {
            server.holdAnswers();
        }
        const int before = server.requests();
        QNetworkReply* reply = test::await(client.start(request("https", server.port())));
        if (headArrives) {
            ASSERT_TRUE(test::waitUntil([&] { return reply->bytesAvailable() == 3; }));
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return server.requests() > before; }));
        }
        SecureHttpClient::cancel(reply);
        EXPECT_TRUE(reply->isFinished());
        EXPECT_EQ(failureText(SecureHttpClient::transportFailure(reply)),
                  QStringLiteral("VirelException(cancelled): 已取消"));
        delete reply;
    }
}

TEST(SecureHttp, PinsAreTrimmedLowerCasedAndEmptyEntriesDropped) {
    EXPECT_EQ(SecureHttp::parsePins(u" AB01 , ,cd02,,  "),
              (QSet<QString>{QStringLiteral("ab01"), QStringLiteral("cd02")}));
    EXPECT_TRUE(SecureHttp::parsePins(u"").isEmpty());
    EXPECT_TRUE(SecureHttp::parsePins(u" , ").isEmpty());
}

TEST(SecureHttp, CreateUsesTheBuildSettings) {
    const auto standard = SecureHttp::create();
    const auto large = SecureHttp::create({.forLargeDownload = true});
    EXPECT_FALSE(standard->config().forLargeDownload);
    EXPECT_TRUE(large->config().forLargeDownload);
    EXPECT_EQ(standard->config().connectTimeout, 20s);
    EXPECT_EQ(standard->config().pins, SecureHttp::pins());
}

}  // namespace
}  // namespace virel
