#include "Networking/NetworkSession.h"
#include "TestHttpServer.h"

#include <QNetworkRequest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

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
