#pragma once

#include "TestHttpServer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <deque>
#include <optional>

// A stand-in for the cloud service on 127.0.0.1, mounted under a base path of its own ("/api/" by
// default) so every test also proves that the client keeps the path of its base URL.
//
// Paths given here are relative to the base, as the client's endpoints spell them ("v1/plans").
// Answers are queued per route and used in order; once a route's queue is used up its last answer
// repeats until new answers are queued. Anything unscripted goes to the fallback handler, else
// answers 404 {"error":"not_found"}. Every request is recorded exactly: request line, headers, body.
// When it goes away it also drops the idle connections the shared network manager keeps.
//
//   TestCloudServer cloud;
//   cloud.respond("GET", "v1/plans", R"({"plans":[]})");
//   cloud.fail("GET", "v1/auth/profile", 401, "invalid_credentials");
//   CloudAPIClient client(cloud.baseUrl(), QStringLiteral("token-1"));
//   ... run the operation ...
//   EXPECT_EQ(cloud.lastRequest().header("authorization"), "Bearer token-1");
class TestCloudServer {
public:
    using Request = TestHttpServer::Request;
    using Response = TestHttpServer::Response;

    explicit TestCloudServer(QByteArray basePath = "/api/");
    ~TestCloudServer();

    // "http://127.0.0.1:<port>/api/"; with `trailingSlash` false, "http://127.0.0.1:<port>/api".
    QUrl baseUrl(bool trailingSlash = true) const;
    // The server's root without the base path, "http://127.0.0.1:<port>/".
    QUrl originUrl() const { return m_http.baseUrl(); }
    // The raw request path the client must send for `path`: "/api/" + path.
    QByteArray fullPath(const QByteArray& path) const { return m_basePath + path; }

    // ---- scripting ------------------------------------------------------------------------
    void respond(const QByteArray& method, const QByteArray& path, Response response);
    // A JSON answer; `body` is sent as given.
    void respond(const QByteArray& method, const QByteArray& path, const QByteArray& body, int status = 200);
    // The cloud's error body {"error": code} with `status`.
    void fail(const QByteArray& method, const QByteArray& path, int status, const QByteArray& code);
    // Keeps the connection open and never answers (for cancellation and time-outs).
    void hang(const QByteArray& method, const QByteArray& path);
    // Closes the connection without answering.
    void drop(const QByteArray& method, const QByteArray& path);
    // Answers `status` with a Location header pointing at `location` (absolute or relative).
    void redirect(const QByteArray& method, const QByteArray& path, const QByteArray& location, int status = 302);
    // Answers after `delayMs`.
    void delay(const QByteArray& method, const QByteArray& path, const QByteArray& body, int delayMs, int status = 200);
    // Answers every request that no route takes (the request path is the full one, "/api/...").
    void setFallback(TestHttpServer::Handler handler) { m_fallback = std::move(handler); }

    // Keeps connections open between answers, as a real server does (see TestHttpServer).
    void setKeepAlive(bool keepAlive) { m_http.setKeepAlive(keepAlive); }

    // ---- recording ------------------------------------------------------------------------
    QList<Request> requests() const { return m_http.requests(); }
    // How many requests arrived for `method` and `path` (relative to the base).
    int requestCount(const QByteArray& method, const QByteArray& path) const
    {
        return m_http.requestCount(method, fullPath(path));
    }
    Request lastRequest() const;
    // The body of the last request parsed as a JSON object (empty when it is none).
    QJsonObject lastJsonBody() const;
    void clearRequests() { m_http.clearRequests(); }
    bool waitForRequests(int count, int timeoutMs = 5000) { return m_http.waitForRequests(count, timeoutMs); }
    bool waitForAllClosed(int timeoutMs = 5000) { return m_http.waitForAllClosed(timeoutMs); }
    int closedConnections() const { return m_http.closedConnections(); }

    // The underlying server, for anything not covered above (event streams, push()).
    TestHttpServer& http() { return m_http; }

private:
    struct Route {
        std::deque<Response> pending;
        std::optional<Response> last;
    };
    Response answer(const Request& request);

    TestHttpServer m_http;
    QByteArray m_basePath;
    QMap<QPair<QByteArray, QByteArray>, Route> m_routes;
    TestHttpServer::Handler m_fallback;
};
