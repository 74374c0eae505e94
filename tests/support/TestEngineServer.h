#pragma once

#include "Models/SidecarRuntimeDescriptor.h"
#include "TestHttpServer.h"

#include <QJsonObject>
#include <QObject>

#include <optional>

// An in-process stand-in for the coding engine's HTTP API and event stream on 127.0.0.1, for tests
// of everything that talks to the engine (the API client, the event stream, the reducer).
//
// - Basic auth as the engine does it: a request without the right Authorization gets 401 and
//   nothing else happens (it is still recorded).
// - Every request is recorded exactly (method, raw path and query, headers, body).
// - Answers are scripted per route, as in TestHttpServer; unscripted routes answer 404.
// - GET /global/event opens an event stream held open until the test ends, drops or fails it. The
//   engine's greeting, a "server.connected" event, is sent first unless turned off. Events go out
//   as "data: <json>" and a blank line; raw bytes can be pushed to split frames anywhere.
//
//   TestEngineServer engine;
//   engine.answerJson("POST", "/session", 200, R"({"id":"ses_1"})");
//   auto session = QCoro::waitFor(SidecarAPI::createSession(engine.descriptor(), "/p"));
//   ...
//   StreamRecorder events(SidecarEventStream::live().connect(engine.descriptor(), {}));
//   ASSERT_TRUE(engine.waitForEventStream());
//   engine.sendEvent(TestEngineServer::event("session.idle", {{"sessionID", "ses_1"}}, "/p"));
class TestEngineServer : public QObject {
    Q_OBJECT
public:
    using Request = TestHttpServer::Request;
    using Response = TestHttpServer::Response;

    explicit TestEngineServer(QByteArray username = "opencode", QByteArray password = "engine-test-password",
                              QObject* parent = nullptr);

    // Points at this server with its Authorization value, as the supervisor would return it.
    SidecarRuntimeDescriptor descriptor() const;
    QByteArray authHeader() const { return m_authHeader; }
    QUrl baseUrl() const { return m_http.baseUrl(); }
    TestHttpServer& http() { return m_http; }

    // Scripted answers for one route (raw path, no query); the last one stays for later requests.
    void answer(const QByteArray& method, const QByteArray& path, Response response);
    void answerJson(const QByteArray& method, const QByteArray& path, int status, const QByteArray& body);

    QList<Request> requests() const { return m_http.requests(); }
    // Requests that carried the right credentials (the others got 401).
    QList<Request> authorizedRequests() const;
    Request lastRequest() const { return m_http.requests().last(); }
    bool waitForRequests(int count, int timeoutMs = 5000) { return m_http.waitForRequests(count, timeoutMs); }
    int unauthorizedCount() const { return m_unauthorized; }

    // --- the event stream ---
    // Sent at the start of every event stream; the default is the engine's "server.connected".
    void setEventStreamGreeting(std::optional<QByteArray> greetingData) { m_greeting = std::move(greetingData); }
    // The next event-stream requests are answered with this status instead (then streams again).
    void failEventStreams(int status, int times = 1);
    bool waitForEventStream(int count = 1, int timeoutMs = 5000) { return m_http.waitForStreams(count, timeoutMs); }
    int openEventStreams() const { return m_http.openStreams(); }
    // One frame, "data: <json>\n\n", to every open event stream.
    void sendEvent(const QByteArray& json);
    // Raw bytes, to split frames (or characters) anywhere.
    void sendRaw(const QByteArray& bytes);
    void endEventStreams() { m_http.finishStreams(); }
    void dropEventStreams() { m_http.dropStreams(); }

    // The engine's wrapped event: {"directory":…, "payload":{"id":…, "type":…, "properties":…}}; no
    // "directory" key when none is given (as for "server.connected").
    static QByteArray event(const QString& type, const QJsonObject& properties = {},
                            const std::optional<QString>& directory = std::nullopt);
    static QByteArray deltaEvent(const QString& sessionID, const QString& messageID, const QString& partID,
                                 const QString& delta, const QString& field = QStringLiteral("text"),
                                 const std::optional<QString>& directory = std::nullopt);
    static QByteArray statusEvent(const QString& sessionID, const QString& status,
                                  const std::optional<QString>& directory = std::nullopt);

private:
    TestHttpServer m_http;
    QByteArray m_authHeader;
    std::optional<QByteArray> m_greeting;
    int m_failEventStreams = 0;
    int m_failStatus = 0;
    int m_unauthorized = 0;
};
