/*
 * Wraps a TestHttpServer with a guard. The guard refuses requests lacking the expected Basic
 * Authorization value with 401 and counts them. It also answers GET /global/event with an event
 * stream that opens with the greeting frame, or with a scripted error while failEventStreams has
 * uses left. Returning nothing passes the request on to answers queued with answer/answerJson.
 * Static helpers build the engine's wrapped event JSON; sendEvent frames it and pushes it to every
 * open stream.
 */
#include "TestEngineServer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray frame(const QByteArray& json)
{
    // Compact JSON has no newlines, so each event stays on one "data:" line, ended by a blank
    // line.
    return "data: " + json + "\n\n";
}

} // namespace

TestEngineServer::TestEngineServer(QByteArray username, QByteArray password, QObject* parent)
    : QObject(parent), m_authHeader("Basic " + (username + ':' + password).toBase64()),
      m_greeting(event(QStringLiteral("server.connected")))
{
    m_http.setGuard([this](const Request& request) -> std::optional<Response> {
        if (request.header("authorization") != m_authHeader) {
            ++m_unauthorized;
            return TestHttpServer::text(401, "Unauthorized");
        }
        if (request.method == "GET" && request.path == "/global/event") {
            // failEventStreams(503, 2) makes the next two stream requests get 503; the third one
            // streams again.
            if (m_failEventStreams > 0) {
                --m_failEventStreams;
                return TestHttpServer::json(m_failStatus, R"({"error":"scripted"})");
            }
            std::vector<TestHttpServer::Chunk> chunks;
            // A greeting cleared with setEventStreamGreeting(std::nullopt) leaves the stream with
            // no opening frame.
            if (m_greeting)
                chunks.push_back({0, frame(*m_greeting)});
            return TestHttpServer::eventStream(std::move(chunks), true);
        }
        return std::nullopt;
    });
}

SidecarRuntimeDescriptor TestEngineServer::descriptor() const
{
    SidecarRuntimeDescriptor descriptor;
    descriptor.hostname = QStringLiteral("127.0.0.1");
    descriptor.port = m_http.port();
    descriptor.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_http.port()));
    // A fixed start time and version make two descriptors from the same server compare equal.
    descriptor.startedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    descriptor.apiVersion = QStringLiteral("1.17.19");
    descriptor.authHeader = QString::fromLatin1(m_authHeader);
    return descriptor;
}

void TestEngineServer::answer(const QByteArray& method, const QByteArray& path, Response response)
{
    m_http.enqueue(method, path, std::move(response));
}

void TestEngineServer::answerJson(const QByteArray& method, const QByteArray& path, int status, const QByteArray& body)
{
    m_http.enqueue(method, path, TestHttpServer::json(status, body));
}

QList<TestEngineServer::Request> TestEngineServer::authorizedRequests() const
{
    QList<Request> authorized;
    // Uses the same exact header comparison as the guard, so this list matches the requests the
    // guard let through.
    for (const Request& request : m_http.requests())
        if (request.header("authorization") == m_authHeader)
            authorized.append(request);
    return authorized;
}

void TestEngineServer::failEventStreams(int status, int times)
{
    // Replaces any earlier count instead of adding to it.
    m_failStatus = status;
    m_failEventStreams = times;
}

void TestEngineServer::sendEvent(const QByteArray& json)
{
    m_http.push(frame(json));
}

void TestEngineServer::sendRaw(const QByteArray& bytes)
{
    m_http.push(bytes);
}

QByteArray TestEngineServer::event(const QString& type, const QJsonObject& properties,
                                   const std::optional<QString>& directory)
{
    // The counter is shared by every server in the process and never reset, so ids run evt_test1,
    // evt_test2 and so on across tests.
    static int counter = 0;
    QJsonObject payload{{QStringLiteral("id"), QStringLiteral("evt_test%1").arg(++counter)},
                        {QStringLiteral("type"), type},
                        {QStringLiteral("properties"), properties}};
    QJsonObject wrapped{{QStringLiteral("payload"), payload}};
    // "directory" and "project" are added only together; without a directory the event has just
    // "payload".
    if (directory) {
        wrapped.insert(QStringLiteral("directory"), *directory);
        wrapped.insert(QStringLiteral("project"), QStringLiteral("global"));
    }
    return compact(wrapped);
}

QByteArray TestEngineServer::deltaEvent(const QString& sessionID, const QString& messageID, const QString& partID,
                                        const QString& delta, const QString& field,
                                        const std::optional<QString>& directory)
{
    return event(QStringLiteral("message.part.delta"),
                 QJsonObject{{QStringLiteral("sessionID"), sessionID},
                             {QStringLiteral("messageID"), messageID},
                             {QStringLiteral("partID"), partID},
                             {QStringLiteral("field"), field},
                             {QStringLiteral("delta"), delta}},
                 directory);
}

QByteArray TestEngineServer::statusEvent(const QString& sessionID, const QString& status,
                                         const std::optional<QString>& directory)
{
    return event(QStringLiteral("session.status"),
                 QJsonObject{{QStringLiteral("sessionID"), sessionID},
                             {QStringLiteral("status"), QJsonObject{{QStringLiteral("type"), status}}}},
                 directory);
}
