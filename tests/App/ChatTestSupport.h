#pragma once

#include "Models/OCMessage.h"
#include "State/AppFeatureTestSupport.h"

#include <QString>

#include <vector>

// Transcript values for the chat view tests (text parts are the store tests' `textPart`).
namespace chattest {

inline OCMessagePart typedPart(const QString& id, const QString& type, std::optional<QString> text = std::nullopt)
{
    OCMessagePart part;
    part.id = id;
    part.type = type;
    part.text = std::move(text);
    return part;
}

inline OCMessage message(const QString& id, const QString& role, std::vector<OCMessagePart> parts)
{
    OCMessage m;
    m.info.id = id;
    m.info.sessionID = QStringLiteral("ses_1");
    m.info.role = role;
    m.parts = std::move(parts);
    return m;
}

// `count` messages alternating user and assistant, each with one text part of a few lines.
inline std::vector<OCMessage> conversation(int count)
{
    std::vector<OCMessage> out;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("msg_%1").arg(i, 5, 10, QChar(u'0'));
        const bool user = i % 2 == 0;
        out.push_back(message(id, user ? QStringLiteral("user") : QStringLiteral("assistant"),
                              {textPart(id + QStringLiteral("-text"),
                                        QStringLiteral("Message %1 with **bold** and `code`.\nA second line of text.").arg(i))}));
    }
    return out;
}

} // namespace chattest
