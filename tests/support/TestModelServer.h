#pragma once

#include "TestHttpServer.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <deque>
#include <vector>

// A scripted OpenAI-compatible model provider on 127.0.0.1, so the real engine can run whole chat
// turns offline. The engine is pointed at it through OPENCODE_CONFIG_CONTENT (configContent()); it
// posts to /v1/chat/completions and gets the scripted reply streamed back as chat-completion
// chunks ("data: {...}" lines, then "data: [DONE]").
//
// The engine also asks the same provider for a session title; those requests are recognised and
// answered with title() without using up a scripted reply. Turn requests beyond the script get a
// short text reply ("OK").
//
//   TestModelServer model;
//   model.enqueue(TestModelServer::Reply::text({"Hel", "lo"}, 10));
//   env.insert("OPENCODE_CONFIG_CONTENT", model.configContent());
class TestModelServer : public QObject {
    Q_OBJECT
public:
    struct Step {
        enum class Kind { text, reasoning, toolCall };
        Kind kind = Kind::text;
        QString text;        // text and reasoning: the piece; toolCall: the tool's name
        QByteArray arguments; // toolCall: the arguments as JSON text
    };

    struct Reply {
        std::vector<Step> steps; // one chunk each, in order
        int delayMs = 0;         // pause before each chunk after the first
        QString finishReason;    // "tool_calls" when the reply calls a tool, else "stop", unless set

        static Reply text(const QStringList& pieces, int delayMs = 0);
        Reply& reasoning(const QString& piece);
        Reply& content(const QString& piece);
        Reply& toolCall(const QString& name, const QByteArray& argumentsJson);
    };

    explicit TestModelServer(QObject* parent = nullptr);

    QUrl baseUrl() const; // "http://127.0.0.1:<port>/v1"
    // {"provider":{"zai-coding-plan":{"options":{"baseURL":…}}}}, plus any extra top-level keys given.
    QByteArray configContent(const QJsonObject& extra = {}) const;

    void enqueue(Reply reply) { m_replies.push_back(std::move(reply)); }
    void setTitle(const QString& title) { m_title = title; }
    QString title() const { return m_title; }

    // Bodies of the turn requests (title requests left out), in order.
    QList<QJsonObject> turnRequests() const { return m_turnRequests; }
    int titleRequests() const { return m_titleRequests; }
    QList<TestHttpServer::Request> requests() const { return m_http.requests(); }
    bool waitForTurnRequests(int count, int timeoutMs = 5000);

private:
    TestHttpServer::Response answer(const TestHttpServer::Request& request);

    TestHttpServer m_http;
    std::deque<Reply> m_replies;
    QString m_title = QStringLiteral("Scripted title");
    QList<QJsonObject> m_turnRequests;
    int m_titleRequests = 0;
};
