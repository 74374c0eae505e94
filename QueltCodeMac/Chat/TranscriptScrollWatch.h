#pragma once

#include "Models/OCMessage.h"
#include "State/SharedList.h"

#include <QString>

#include <optional>

// The three values whose change scrolls the transcript to its newest row: the number of messages,
// the character count of the last message's text, and the signature of the last message's parts.
// Only the last message counts, and only by lengths and counts, so a change to an earlier message
// never scrolls and a streamed delta costs one count per part.
struct TranscriptScrollWatch {
    qsizetype messageCount = 0;
    std::optional<qsizetype> lastTextCount;
    QString signature;

    bool operator==(const TranscriptScrollWatch&) const = default;

    static TranscriptScrollWatch of(const SharedList<OCMessage>& messages);

    // id:type:tool:status:text count:output count:diff count:patch files:todos (counts of
    // user-perceived characters; absent values count as empty or 0).
    static QString partSignature(const OCMessagePart& part);
    // The last message's part signatures joined with "|"; empty without messages.
    static QString messageSignature(const SharedList<OCMessage>& messages);
};
