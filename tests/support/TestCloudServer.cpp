#include "TestCloudServer.h"

#include <QJsonDocument>

TestCloudServer::TestCloudServer(QByteArray basePath) : m_basePath(std::move(basePath))
{
    if (!m_basePath.startsWith('/'))
        m_basePath.prepend('/');
    if (!m_basePath.endsWith('/'))
        m_basePath.append('/');
    m_http.setFallback([](const Request&) { return TestHttpServer::json(404, R"({"error":"not_found"})"); });
}

QUrl TestCloudServer::baseUrl(bool trailingSlash) const
{
    QUrl url = m_http.baseUrl();
    QByteArray path = m_basePath;
    if (!trailingSlash && path.size() > 1)
        path.chop(1);
    url.setPath(QString::fromUtf8(path));
    return url;
}

void TestCloudServer::respond(const QByteArray& method, const QByteArray& path, Response response)
{
    m_http.enqueue(method, fullPath(path), std::move(response));
}

void TestCloudServer::respond(const QByteArray& method, const QByteArray& path, const QByteArray& body, int status)
{
    respond(method, path, TestHttpServer::json(status, body));
}

void TestCloudServer::fail(const QByteArray& method, const QByteArray& path, int status, const QByteArray& code)
{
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
    return all.isEmpty() ? Request{} : all.last();
}

QJsonObject TestCloudServer::lastJsonBody() const
{
    return QJsonDocument::fromJson(lastRequest().body).object();
}
