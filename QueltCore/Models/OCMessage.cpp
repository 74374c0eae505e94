/*
 * Joins a message's text parts into one string, skipping text parts without text, and copies its
 * tool-call parts out, both in the parts' order.
 */
#include "OCMessage.h"

QString OCMessage::textContent() const
{
    QString text;
    for (const auto& part : parts)
        if (part.isText() && part.text)
            text += *part.text;
    return text;
}

std::vector<OCMessagePart> OCMessage::toolParts() const
{
    std::vector<OCMessagePart> tools;
    for (const auto& part : parts)
        if (part.isToolCall())
            tools.push_back(part);
    return tools;
}
