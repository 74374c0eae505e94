#include "Networking/NetworkSession.h"
#include "TestHttp2Server.h"
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace network_session_tests {

namespace {

HttpResponse fetch(const QUrl& url, CancellationToken token = {})
{
    return QCoro::waitFor(awaitResponse(sharedNetworkManager().get(QNetworkRequest(url)), token));
}

} // namespace

TEST(NetworkSession, ErrorStatusesArriveAsStatusesWithTheirBody)
{
    TestHttpServer server;
    server.enqueue("GET", "/missing", TestHttpServer::json(404, R"({"error":"nope"})"));
    server.enqueue("GET", "/ok", TestHttpServer::json(200, R"({"a":1})"));
    const HttpResponse missing = fetch(server.baseUrl().resolved(QUrl(QStringLiteral("missing"))));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, QByteArray(R"({"error":"nope"})"));
    EXPECT_FALSE(missing.isTransportFailure());
    const HttpResponse ok = fetch(server.baseUrl().resolved(QUrl(QStringLiteral("ok"))));
    EXPECT_EQ(ok.status, 200);
}

TEST(NetworkSession, ConnectionClosedWithoutAnswerIsTransportFailure)
{
    TestHttpServer server;
    TestHttpServer::Response cut;
    cut.closeEarly = true;
    server.enqueue("GET", "/cut", cut);
    const HttpResponse response = fetch(server.baseUrl().resolved(QUrl(QStringLiteral("cut"))));
    EXPECT_TRUE(response.isTransportFailure());
    EXPECT_NE(response.error, QNetworkReply::NoError);
}

TEST(NetworkSession, CancellationAbortsTheRequestAndDeliversNothing)
{
    TestHttpServer server;
    TestHttpServer::Response silent;
    silent.neverAnswer = true;
    server.enqueue("GET", "/slow", silent);
    CancellationToken token;
    bool threwCancelled = false;
    bool done = false;
    auto run = [](QUrl url, CancellationToken t, bool* cancelled, bool* finished) -> QCoro::Task<> {
        try {
            co_await awaitResponse(sharedNetworkManager().get(QNetworkRequest(url)), t);
        } catch (const CancellationError&) {
            *cancelled = true;
        }
        *finished = true;
    };
    auto task = run(server.baseUrl().resolved(QUrl(QStringLiteral("slow"))), token, &threwCancelled, &done);
    ASSERT_TRUE(server.waitForRequests(1));
    token.cancel();
    EXPECT_TRUE(done);
    EXPECT_TRUE(threwCancelled);
    EXPECT_TRUE(server.waitForAllClosed());
}

namespace {

// Starts `count` requests at once and collects every answer; bounded, never hangs.
std::vector<HttpResponse> fetchMany(const QUrl& url, int count)
{
    auto run = [](QUrl target, std::vector<HttpResponse>* out) -> QCoro::Task<> {
        out->push_back(co_await awaitResponse(sharedNetworkManager().get(QNetworkRequest(target)), {}));
    };
    std::vector<HttpResponse> responses;
    for (int i = 0; i < count; ++i)
        run(url, &responses);
    QElapsedTimer timer;
    timer.start();
    while (int(responses.size()) < count && timer.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return responses;
}

} // namespace

TEST(NetworkSession, ABodyCutShortNeverPassesForTheWholeOne)
{
    // A connection closed mid-body, many at once: none may pass for a whole answer. (Over HTTP/1.1
    // Qt reports these as failures itself; HTTP/2 is where it does not, tested below.)
    constexpr int rounds = 20;
    constexpr int inFlight = 10;
    const QByteArray body = R"([{"id":"q1","sessionID":"s1","questions":[]},{"id":"q2","sessionID":"s2","questions":[]}])";
    struct Case {
        const char* name;
        TestHttpServer::Response response;
    };
    TestHttpServer::Response declared = TestHttpServer::json(200, body);
    declared.cutBodyAt = body.size() / 2;
    TestHttpServer::Response chunked = TestHttpServer::eventStream({{0, body.left(body.size() / 2)}}, false);
    chunked.cutBeforeLastChunk = true;
    const Case cases[] = {{"declared length", declared}, {"chunked", chunked}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        server.enqueue("GET", "/cut", c.response);
        const QUrl url = server.baseUrl().resolved(QUrl(QStringLiteral("cut")));
        int failures = 0;
        int seen = 0;
        for (int round = 0; round < rounds; ++round) {
            for (const HttpResponse& response : fetchMany(url, inFlight)) {
                ++seen;
                // A chunked body's end cannot be confirmed, so it is never taken as whole by length.
                EXPECT_FALSE(response.lengthConfirmed);
                if (response.isIncomplete() || response.isTransportFailure())
                    ++failures;
            }
        }
        EXPECT_EQ(seen, rounds * inFlight);
        if (std::string(c.name) == "declared length") {
            EXPECT_EQ(failures, seen);
        }
        sharedNetworkManager().clearConnectionCache();
    }
}

TEST(NetworkSession, ABodyShortOfItsDeclaredLengthFailsEvenWhenTheTransportCallsItComplete)
{
    // Over HTTP/2 a stream that ends cleanly before its content-length is finished by Qt as a
    // success with the part that arrived; only the length tells it from the whole answer.
    const QByteArray whole = R"([{"id":"q1","sessionID":"s1","questions":[]},{"id":"q2","sessionID":"s2","questions":[]}])";
    struct Case {
        const char* name;
        QByteArray sent;
        bool whole;
    };
    const Case cases[] = {{"cut short", whole.left(whole.size() / 2), false}, {"whole", whole, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttp2Server::Answer answer;
        answer.headers = {{"content-type", "application/json"}};
        answer.body = c.sent;
        answer.declaredLength = whole.size();
        TestHttp2Server server(answer);
        QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("question"))));
        request.setAttribute(QNetworkRequest::Http2DirectAttribute, true);
        const HttpResponse response = QCoro::waitFor(awaitResponse(sharedNetworkManager().get(request), {}));
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, c.sent);
        EXPECT_EQ(response.isIncomplete(), !c.whole);
        EXPECT_EQ(response.lengthConfirmed, c.whole);
        sharedNetworkManager().clearConnectionCache();
    }
}

TEST(NetworkSession, AWholeBodyOfDeclaredLengthIsConfirmed)
{
    TestHttpServer server;
    server.enqueue("GET", "/ok", TestHttpServer::json(200, R"({"a":1})"));
    server.enqueue("GET", "/empty", TestHttpServer::json(200, ""));
    const HttpResponse ok = fetch(server.baseUrl().resolved(QUrl(QStringLiteral("ok"))));
    EXPECT_FALSE(ok.isIncomplete());
    EXPECT_TRUE(ok.lengthConfirmed);
    const HttpResponse empty = fetch(server.baseUrl().resolved(QUrl(QStringLiteral("empty"))));
    EXPECT_FALSE(empty.isIncomplete());
    EXPECT_TRUE(empty.lengthConfirmed);
}

TEST(NetworkSession, AnInflatedBodyIsNotMistakenForACutOne)
{
    // Content-Length counts the compressed bytes; Qt inflates the body and drops the header.
    const QByteArray plain = QByteArray(R"({"text":")") + QByteArray(2000, 'a') + R"("})";
    const QByteArray deflated = qCompress(plain).mid(4); // zlib stream without Qt's length prefix
    TestHttpServer server;
    TestHttpServer::Response compressed = TestHttpServer::json(200, deflated);
    compressed.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
    server.enqueue("GET", "/packed", compressed);
    const HttpResponse response = fetch(server.baseUrl().resolved(QUrl(QStringLiteral("packed"))));
    EXPECT_EQ(response.status, 200);
    EXPECT_FALSE(response.isIncomplete());
    EXPECT_EQ(response.body, plain);
}

TEST(NetworkSession, ARequestSentAtMostOnceIsNotRepeatedWhenItsConnectionDrops)
{
    // Qt re-sends a request whose connection closed before the answer, on a new connection; one
    // that changes something must reach the server once. Kept-alive connections are where a real
    // server drops them, so the request goes on one that already served an answer.
    for (const QByteArray& method : {QByteArray("POST"), QByteArray("PUT"), QByteArray("DELETE")}) {
        for (const QByteArray& body : {QByteArray(R"({"a":1})"), QByteArray()}) {
            SCOPED_TRACE(method.toStdString() + (body.isEmpty() ? " without a body" : " with a body"));
            TestHttpServer server;
            server.setKeepAlive(true);
            server.enqueue("GET", "/warm", TestHttpServer::json(200, "{}"));
            TestHttpServer::Response dropped;
            dropped.closeEarly = true;
            server.enqueue(method, "/change", dropped);
            const QUrl base = server.baseUrl();
            EXPECT_EQ(fetch(base.resolved(QUrl(QStringLiteral("warm")))).status, 200);

            QNetworkRequest request(base.resolved(QUrl(QStringLiteral("change"))));
            const HttpResponse response =
                QCoro::waitFor(awaitResponse(sendAtMostOnce(sharedNetworkManager(), request, method, body), {}));
            EXPECT_TRUE(response.isTransportFailure());
            EXPECT_EQ(server.requestCount(method, "/change"), 1);
            if (!body.isEmpty()) {
                EXPECT_EQ(server.requests().last().body, body);
            }
            EXPECT_EQ(server.requests().last().header("content-length"), QByteArray::number(body.size()));
            sharedNetworkManager().clearConnectionCache();
        }
    }
}

} // namespace network_session_tests
