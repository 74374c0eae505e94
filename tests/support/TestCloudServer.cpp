/*
 * Wraps a TestHttpServer whose fallback is answer(). Scripted responses are kept per (method, full
 * path) in m_routes, queued by respond() and its shorthand forms, and used in order, with the last
 * one repeating. Requests with no scripted answer go to the test's own fallback, otherwise to a
 * JSON 404. Paths given for scripting are joined to the normalised base path by fullPath.
 */
#include "TestCloudServer.h"

#include "Networking/NetworkSession.h"

#include <QJsonDocument>

TestCloudServer::TestCloudServer(QByteArray basePath) : m_basePath(std::move(basePath))
{
    // Normalises the base to start and end with a slash: "api" becomes "/api/", so
    // fullPath("v1/plans") gives "/api/v1/plans".
    if (!m_basePath.startsWith('/'))
        m_basePath.prepend('/');
    if (!m_basePath.endsWith('/'))
        m_basePath.append('/');
    m_http.setFallback([this](const Request& request) { return answer(request); });
}

TestCloudServer::~TestCloudServer()
{
    // Qt keeps idle HTTP connections in its network thread. Left there until the process ends, they
    // are torn down after that thread's last clean-up and show up as leaks; ending them with the
    // test that opened them keeps every test process clean.
    sharedNetworkManager().clearConnectionCache();
}

TestCloudServer::Response TestCloudServer::answer(const Request& request)
{
    auto route = m_routes.find({request.method, request.path});
    if (route != m_routes.end()) {
        // With answers A and B queued, the first request gets A, the second B, and every later one
        // B again.
        if (!route->pending.empty()) {
            route->last = route->pending.front();
            route->pending.pop_front();
        }
        if (route->last)
            return *route->last;
    }
    // The test's fallback sees the full path, including the base.
    if (m_fallback)
        return m_fallback(request);
    return TestHttpServer::json(404, R"({"error":"not_found"})");
}

QUrl TestCloudServer::baseUrl(bool trailingSlash) const
{
    QUrl url = m_http.baseUrl();
    QByteArray path = m_basePath;
    // The size check keeps a bare "/" base as is; "/api/" becomes "/api".
    if (!trailingSlash && path.size() > 1)
        path.chop(1);
    url.setPath(QString::fromUtf8(path));
    return url;
}

void TestCloudServer::respond(const QByteArray& method, const QByteArray& path, Response response)
{
    // operator[] creates the route on first use; new answers join the back of its queue behind any
    // still waiting.
    m_routes[{method, fullPath(path)}].pending.push_back(std::move(response));
}

void TestCloudServer::respond(const QByteArray& method, const QByteArray& path, const QByteArray& body, int status)
{
    respond(method, path, TestHttpServer::json(status, body));
}

void TestCloudServer::fail(const QByteArray& method, const QByteArray& path, int status, const QByteArray& code)
{
    // Compact JSON of {"error": code}, so "invalid_credentials" becomes
    // {"error":"invalid_credentials"}.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("error"), QString::fromUtf8(code)}})
                                .toJson(QJsonDocument::Compact);
    respond(method, path, TestHttpServer::json(status, body));
}

void TestCloudServer::hang(const QByteArray& method, const QByteArray& path)
{
    Response response;
    response.neverAnswer = true;
    respond(method, path, response);
}

void TestCloudServer::drop(const QByteArray& method, const QByteArray& path)
{
    Response response;
    response.closeEarly = true;
    respond(method, path, response);
}

void TestCloudServer::redirect(const QByteArray& method, const QByteArray& path, const QByteArray& location, int status)
{
    respond(method, path, TestHttpServer::redirect(status, location));
}

void TestCloudServer::delay(const QByteArray& method, const QByteArray& path, const QByteArray& body, int delayMs,
                            int status)
{
    Response response = TestHttpServer::json(status, body);
    response.delayMs = delayMs;
    respond(method, path, response);
}

TestCloudServer::Request TestCloudServer::lastRequest() const
{
    const auto all = m_http.requests();
    // A default Request stands in when nothing has been recorded.
    return all.isEmpty() ? Request{} : all.last();
}

QJsonObject TestCloudServer::lastJsonBody() const
{
    // A body that is not a JSON object parses to an empty object.
    return QJsonDocument::fromJson(lastRequest().body).object();
}
