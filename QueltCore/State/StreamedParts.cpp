/*
 * Text streamed for chats that are not on screen is kept in state.streamedParts, keyed by part id,
 * until the engine's transcript holds it. keepDelta builds an entry from deltas, and
 * setAsideOpenTranscript copies the unfinished assistant text of the open transcript before it
 * goes. settlePart, settleMessage and forgetSession drop entries once they are no longer needed.
 * fillIn moves the kept text into a freshly read transcript through keepStreamedParts and erases
 * what it moved.
 */
#include "StreamedParts.h"

#include "TranscriptMerge.h"

#include <QSet>

#include <iterator>

namespace AppFeature::streamed_parts {

namespace {

// Only text and reasoning parts carry text worth keeping; parts of other types are never set
// aside.
bool keepsText(const OCMessagePart& part)
{
    return part.isText() || part.isReasoning();
}

template <typename Predicate>
void forgetWhere(State& state, Predicate predicate)
{
    // erase returns the entry after the removed one, so the loop advances either by erase or by
    // std::next and never uses an erased iterator.
    for (auto it = state.streamedParts.begin(); it != state.streamedParts.end();)
        it = predicate(it.value()) ? state.streamedParts.erase(it) : std::next(it);
}

} // namespace

void keepDelta(State& state, const QString& sessionID, const QString& messageID, const QString& partID,
               const QString& type, const QString& delta)
{
    auto it = state.streamedParts.find(partID);
    // The first delta for a part creates its entry with empty text, and later deltas append to it;
    // the session, message and type come from that first delta.
    if (it == state.streamedParts.end())
        it = state.streamedParts.insert(partID, StreamedPart{sessionID, messageID, type, {}});
    it->text.append(delta);
}

void setAsideOpenTranscript(State& state)
{
    const std::optional<QString> sessionID = state.activeSessionID();
    if (!sessionID)
        return;
    for (const OCMessage& message : state.messages) {
        // Completed messages and user messages are skipped, because only assistant messages still
        // under way can hold text the engine has not written out.
        if (message.info.time.completed || message.info.role != QLatin1String("assistant"))
            continue;
        // insert replaces any entry already kept under this part id, so the transcript's text wins
        // over deltas kept earlier.
        for (const OCMessagePart& part : message.parts)
            if (keepsText(part) && part.text && !part.text->isEmpty())
                state.streamedParts.insert(part.id, StreamedPart{*sessionID, message.info.id, part.type, *part.text});
    }
}

void settlePart(State& state, const OCMessagePart& part)
{
    const auto it = state.streamedParts.constFind(part.id);
    // The entry goes only when the reported text is at least as long as the kept text. For
    // example, with 120 characters kept and 80 reported, the entry stays. A part with no text
    // leaves the entry as it is.
    if (it != state.streamedParts.cend() && part.text && part.text->size() >= it->text.size())
        state.streamedParts.erase(it);
}

void settleMessage(State& state, const QString& messageID)
{
    forgetWhere(state, [&](const StreamedPart& kept) { return kept.messageID == messageID; });
}

void forgetSession(State& state, const QString& sessionID)
{
    forgetWhere(state, [&](const StreamedPart& kept) { return kept.sessionID == sessionID; });
}

State::Transcript fillIn(State& state, const QString& sessionID, State::Transcript read)
{
    // The set holds each message once, so three kept parts of one message give one id.
    QSet<QString> messageIDs;
    for (const StreamedPart& kept : state.streamedParts)
        if (kept.sessionID == sessionID)
            messageIDs.insert(kept.messageID);
    for (const QString& messageID : messageIDs) {
        const auto index = read.lastIndexWhere(
            [&](const OCMessage& message) { return message.info.id == messageID && message.info.sessionID == sessionID; });
        // A message the read lacks keeps its parts for a later read.
        if (!index)
            continue;
        OCMessage streamed;
        for (auto it = state.streamedParts.begin(); it != state.streamedParts.end();) {
            if (it->messageID != messageID) {
                ++it;
                continue;
            }
            OCMessagePart part;
            part.id = it.key();
            part.type = it->type;
            part.text = it->text;
            streamed.parts.push_back(std::move(part));
            it = state.streamedParts.erase(it);
        }
        // keepStreamedParts gives each part the longer of the two texts and appends the parts the
        // read lacks.
        read.modify(*index, [&](OCMessage& message) { keepStreamedParts(message, streamed); });
    }
    return read;
}

} // namespace AppFeature::streamed_parts
