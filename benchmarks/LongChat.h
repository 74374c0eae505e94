#pragma once

// A long chat as the engine lists it (GET /session/<id>/message): alternating prompts and finished
// replies with the fields the engine sends (most of which the app does not keep), about 740 bytes
// of JSON a message on average, then the reply under way with its text part still empty, as the
// engine holds a part until it ends.

#include "Models/Json.h"
#include "Models/OCMessage.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace longChat {

inline QString messageID(int index)
{
    return QStringLiteral("msg_%1a001HKY45CKDvaIxJ7").arg(index, 7, 10, QLatin1Char('0'));
}

inline QString replyPartID(int index)
{
    return messageID(index) + QStringLiteral("_prt_a");
}

inline QJsonObject textPart(const QString& sessionID, const QString& messageID, const QString& id, const QString& text)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("sessionID"), sessionID},
                       {QStringLiteral("messageID"), messageID},
                       {QStringLiteral("type"), QStringLiteral("text")},
                       {QStringLiteral("text"), text}};
}

inline QJsonObject tokens()
{
    return QJsonObject{{QStringLiteral("total"), 150},
                       {QStringLiteral("input"), 120},
                       {QStringLiteral("output"), 30},
                       {QStringLiteral("reasoning"), 0},
                       {QStringLiteral("cache"), QJsonObject{{QStringLiteral("read"), 0}, {QStringLiteral("write"), 0}}}};
}

// Message `index` of the chat, created a minute after the one before it.
inline QJsonObject message(const QString& sessionID, int index)
{
    const QString id = messageID(index);
    const double created = 1'700'000'000'000.0 + double(index) * 60'000.0;
    if (index % 2 == 0) {
        return QJsonObject{
            {QStringLiteral("info"),
             QJsonObject{{QStringLiteral("id"), id},
                         {QStringLiteral("sessionID"), sessionID},
                         {QStringLiteral("role"), QStringLiteral("user")},
                         {QStringLiteral("time"), QJsonObject{{QStringLiteral("created"), created}}},
                         {QStringLiteral("agent"), QStringLiteral("build")}}},
            {QStringLiteral("parts"),
             QJsonArray{textPart(sessionID, id, id + QStringLiteral("_prt_u"),
                                 QStringLiteral("Question %1: what does the parser do with a trailing comma?").arg(index))}}};
    }
    return QJsonObject{
        {QStringLiteral("info"),
         QJsonObject{{QStringLiteral("id"), id},
                     {QStringLiteral("sessionID"), sessionID},
                     {QStringLiteral("role"), QStringLiteral("assistant")},
                     {QStringLiteral("time"),
                      QJsonObject{{QStringLiteral("created"), created}, {QStringLiteral("completed"), created + 2000}}},
                     {QStringLiteral("parentID"), messageID(index - 1)},
                     {QStringLiteral("modelID"), QStringLiteral("glm-5.1")},
                     {QStringLiteral("providerID"), QStringLiteral("zai-coding-plan")},
                     {QStringLiteral("agent"), QStringLiteral("build")},
                     {QStringLiteral("cost"), 0},
                     {QStringLiteral("tokens"), tokens()},
                     {QStringLiteral("finish"), QStringLiteral("stop")}}},
        {QStringLiteral("parts"),
         QJsonArray{textPart(sessionID, id, id + QStringLiteral("_prt_a"),
                             QStringLiteral("Answer %1: the parser accepts one trailing comma after the last element "
                                            "and refuses a second one with a clear message.")
                                 .arg(index)),
                    QJsonObject{{QStringLiteral("id"), id + QStringLiteral("_prt_f")},
                                {QStringLiteral("sessionID"), sessionID},
                                {QStringLiteral("messageID"), id},
                                {QStringLiteral("type"), QStringLiteral("step-finish")},
                                {QStringLiteral("reason"), QStringLiteral("stop")},
                                {QStringLiteral("cost"), 0},
                                {QStringLiteral("tokens"), tokens()}}}}};
}

// The reply under way (message `index`): created at `createdMs`, its text part empty or `text`,
// completed at `completedMs` when given.
inline QJsonObject reply(const QString& sessionID, int index, double createdMs, const QString& text = {},
                         std::optional<double> completedMs = std::nullopt)
{
    const QString id = messageID(index);
    QJsonObject time{{QStringLiteral("created"), createdMs}};
    if (completedMs)
        time.insert(QStringLiteral("completed"), *completedMs);
    return QJsonObject{{QStringLiteral("info"),
                        QJsonObject{{QStringLiteral("id"), id},
                                    {QStringLiteral("sessionID"), sessionID},
                                    {QStringLiteral("role"), QStringLiteral("assistant")},
                                    {QStringLiteral("time"), time},
                                    {QStringLiteral("parentID"), messageID(index - 1)},
                                    {QStringLiteral("agent"), QStringLiteral("build")}}},
                       {QStringLiteral("parts"), QJsonArray{textPart(sessionID, id, replyPartID(index), text)}}};
}

// The first `count` messages: prompts and finished replies, ending with a prompt when `count` is odd.
inline QJsonArray history(const QString& sessionID, int count)
{
    QJsonArray messages;
    for (int i = 0; i < count; ++i)
        messages.append(message(sessionID, i));
    return messages;
}

inline QByteArray serialize(const QJsonArray& messages)
{
    return json::serialize(QJsonValue(messages));
}

inline std::vector<OCMessage> decode(const QJsonArray& messages)
{
    return json::decodeValue<std::vector<OCMessage>>(QJsonValue(messages));
}

} // namespace longChat
