/*
 * Emulates a chat-completions model endpoint on top of a TestHttpServer whose fallback handler
 * routes every request into answer. Tests queue scripted Replies; each Reply is a chained list of
 * reasoning, text and tool-call steps. A request whose first message mentions the title generator
 * is counted separately and answered with the title text. Any other request records its JSON body
 * and uses up the next Reply, or gets "OK" when none is left. Depending on the request's stream
 * flag, the Reply becomes either one JSON completion or an event stream of chunk objects that ends
 * with usage and [DONE].
 */
#include "TestModelServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace {

QByteArray compact(const QJsonObject& object)
{
    // Compact output has no line breaks, so each object fits on a single event-stream data line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject chunk(const QString& model, const QJsonObject& delta, const QJsonValue& finishReason)
{
    // Intermediate chunks pass a null finish_reason. The id and created values are fixed, and
    // there is always a single choice at index 0.
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("chatcmpl-test")},
        {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
        {QStringLiteral("created"), 1},
        {QStringLiteral("model"), model},
        {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                           {QStringLiteral("delta"), delta},
                                                           {QStringLiteral("finish_reason"), finishReason}}}},
    };
}

QJsonObject usage()
{
    // Fixed counts, with total_tokens the sum of 10 and 5.
    return QJsonObject{{QStringLiteral("prompt_tokens"), 10},
                       {QStringLiteral("completion_tokens"), 5},
                       {QStringLiteral("total_tokens"), 15}};
}

// The engine's title requests carry the title agent's system prompt.
bool isTitleRequest(const QJsonObject& body)
{
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    // Only the first message is checked, and only when its content is a string; a body without
    // messages counts as a turn request.
    if (messages.isEmpty())
        return false;
    const QJsonValue content = messages.first().toObject().value(QStringLiteral("content"));
    return content.isString() && content.toString().contains(QStringLiteral("title generator"));
}

} // namespace

TestModelServer::Reply TestModelServer::Reply::text(const QStringList& pieces, int delayMs)
{
    Reply reply;
    reply.delayMs = delayMs;
    // Each piece becomes one text step and later one stream chunk; delayMs is the pause before
    // every chunk after the first.
    for (const QString& piece : pieces)
        reply.content(piece);
    return reply;
}

TestModelServer::Reply& TestModelServer::Reply::reasoning(const QString& piece)
{
    steps.push_back(Step{Step::Kind::reasoning, piece, {}});
    return *this;
}

TestModelServer::Reply& TestModelServer::Reply::content(const QString& piece)
{
    steps.push_back(Step{Step::Kind::text, piece, {}});
    return *this;
}

TestModelServer::Reply& TestModelServer::Reply::toolCall(const QString& name, const QByteArray& argumentsJson)
{
    // The tool name is stored in the step's text field, and the arguments stay raw JSON bytes.
    steps.push_back(Step{Step::Kind::toolCall, name, argumentsJson});
    return *this;
}

TestModelServer::TestModelServer(QObject* parent) : QObject(parent)
{
    // No routes are enqueued, so every request reaches answer through the fallback.
    m_http.setFallback([this](const TestHttpServer::Request& request) { return answer(request); });
}

QUrl TestModelServer::baseUrl() const
{
    // The /v1 suffix is only for clients; answer accepts any path ending in /chat/completions.
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(m_http.port()));
}

QByteArray TestModelServer::configContent(const QJsonObject& extra) const
{
    QJsonObject config = extra;
    // The provider key is replaced as a whole, so any provider entry in extra is lost while other
    // keys stay.
    config.insert(QStringLiteral("provider"),
                  QJsonObject{{QStringLiteral("zai-coding-plan"),
                               QJsonObject{{QStringLiteral("options"),
                                            QJsonObject{{QStringLiteral("baseURL"), baseUrl().toString()}}}}}});
    return compact(config);
}

bool TestModelServer::waitForTurnRequests(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Counts only turn requests; title requests never enter m_turnRequests.
    while (m_turnRequests.size() < count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

TestHttpServer::Response TestModelServer::answer(const TestHttpServer::Request& request)
{
    if (request.method != "POST" || !request.path.endsWith("/chat/completions"))
        return TestHttpServer::json(404, R"({"error":{"message":"not found"}})");
    // A body that is not a JSON object parses to an empty object, with no model and no stream
    // flag, so it gets a non-streamed answer.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString model = body.value(QStringLiteral("model")).toString();

    Reply reply;
    if (isTitleRequest(body)) {
        ++m_titleRequests;
        // Title requests do not use up a scripted reply.
        reply = Reply::text({m_title});
    } else {
        m_turnRequests.append(body);
        if (!m_replies.empty()) {
            reply = std::move(m_replies.front());
            m_replies.pop_front();
        } else {
            reply = Reply::text({QStringLiteral("OK")});
        }
    }

    bool callsTool = false;
    // Non-streamed answers carry only the concatenated text steps. Reasoning and tool-call steps
    // are dropped, and finish_reason is always stop.
    if (!body.value(QStringLiteral("stream")).toBool()) {
        QString text;
        for (const Step& step : reply.steps)
            if (step.kind == Step::Kind::text)
                text += step.text;
        return TestHttpServer::json(
            200, compact(QJsonObject{
                     {QStringLiteral("id"), QStringLiteral("chatcmpl-test")},
                     {QStringLiteral("object"), QStringLiteral("chat.completion")},
                     {QStringLiteral("created"), 1},
                     {QStringLiteral("model"), model},
                     {QStringLiteral("choices"),
                      QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                             {QStringLiteral("message"),
                                              QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                          {QStringLiteral("content"), text}}},
                                             {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}},
                     {QStringLiteral("usage"), usage()},
                 }));
    }

    std::vector<TestHttpServer::Chunk> chunks;
    int toolIndex = 0;
    for (const Step& step : reply.steps) {
        QJsonObject delta;
        // Only the first chunk carries the assistant role.
        if (chunks.empty())
            delta.insert(QStringLiteral("role"), QStringLiteral("assistant"));
        switch (step.kind) {
        case Step::Kind::text:
            delta.insert(QStringLiteral("content"), step.text);
            break;
        case Step::Kind::reasoning:
            delta.insert(QStringLiteral("reasoning_content"), step.text);
            break;
        case Step::Kind::toolCall:
            callsTool = true;
            delta.insert(QStringLiteral("tool_calls"),
                         QJsonArray{QJsonObject{
                             {QStringLiteral("index"), toolIndex},
                             {QStringLiteral("id"), QStringLiteral("call_test_%1").arg(toolIndex)},
                             {QStringLiteral("type"), QStringLiteral("function")},
                             {QStringLiteral("function"),
                              QJsonObject{{QStringLiteral("name"), step.text},
                                          {QStringLiteral("arguments"), QString::fromUtf8(step.arguments)}}},
                         }});
            // Each tool call takes the next index, giving ids call_test_0, call_test_1 and so on
            // within one reply.
            ++toolIndex;
            break;
        }
        // The first chunk goes out at once and later ones after delayMs: Reply::text({"a", "b"},
        // 50) sends "a" immediately and "b" 50 ms later.
        chunks.push_back({chunks.empty() ? 0 : reply.delayMs, "data: " + compact(chunk(model, delta, QJsonValue::Null)) + "\n\n"});
    }
    // An explicit finishReason wins; otherwise it is tool_calls when any tool step was sent, else
    // stop.
    const QString finish = !reply.finishReason.isEmpty() ? reply.finishReason
                           : callsTool                   ? QStringLiteral("tool_calls")
                                                         : QStringLiteral("stop");
    QJsonObject last = chunk(model, QJsonObject{}, finish);
    last.insert(QStringLiteral("usage"), usage());
    // The final chunk has an empty delta plus usage and the [DONE] marker, and it also waits
    // delayMs. With no steps it is the only chunk, so the role is never sent.
    chunks.push_back({reply.delayMs, "data: " + compact(last) + "\n\ndata: [DONE]\n\n"});
    // keepOpen false closes the stream once the last chunk is written.
    return TestHttpServer::eventStream(std::move(chunks), false);
}
