/*
 * Computes the snapshot the transcript compares to decide when to scroll to its newest row. of
 * records the message count and the last message's text length. It takes the signature from
 * messageSignature, which joins one partSignature per part of the last message. Two snapshots
 * differ as soon as any of these strings or counts differ.
 */
#include "TranscriptScrollWatch.h"

#include "Models/DisplayText.h"

#include <QStringList>

QString TranscriptScrollWatch::partSignature(const OCMessagePart& part)
{
    const auto& state = part.toolState;
    const OCToolMetadata* metadata = state && state->metadata ? &*state->metadata : nullptr;
    const auto count = [](const std::optional<QString>& text) { return text ? displayText::characterCount(*text) : 0; };
    return QStringList{
        part.id,
        part.type,
        part.tool.value_or(QString()),
        state ? state->status : QString(),
        QString::number(count(part.text)),
        QString::number(count(part.toolOutput())),
        QString::number(metadata ? count(metadata->diff) : 0),
        QString::number(metadata && metadata->files ? metadata->files->size() : 0),
        QString::number(metadata && metadata->todos ? metadata->todos->size() : 0),
    }.join(u':');
}

QString TranscriptScrollWatch::messageSignature(const SharedList<OCMessage>& messages)
{
    if (messages.isEmpty())
        return {};
    QStringList parts;
    for (const OCMessagePart& part : messages.last().parts)
        parts.append(partSignature(part));
    return parts.join(u'|');
}

TranscriptScrollWatch TranscriptScrollWatch::of(const SharedList<OCMessage>& messages)
{
    TranscriptScrollWatch watch;
    watch.messageCount = messages.size();
    // Left unset without messages, so an empty transcript never compares equal to one whose last
    // message has empty text.
    if (!messages.isEmpty())
        watch.lastTextCount = displayText::characterCount(messages.last().textContent());
    watch.signature = messageSignature(messages);
    return watch;
}
