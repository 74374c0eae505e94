/*
 * Folds the three message events of the open chat into state.messages and moves its working
 * indicator. messageUpdated inserts or refreshes a message header, replaces optimistic prompts
 * once the engine confirms a user message, and on a completed reply stops streaming and asks for
 * one re-read. partUpdated replaces or appends a part by id, and partDelta appends streamed text
 * to a part. Events for other chats, or for messages not yet in the transcript, go to
 * streamed_parts or trigger a re-read. The state's streamingStartedAt tells whether a working
 * period is already under way, so only its first start launches the re-read loop.
 */
#include "AppFeature+EngineEvents+Steps.h"

#include "AppFeature+Reconciliation.h"
#include "AppFeature+SessionRules.h"
#include "StreamedParts.h"

#include <QDebug>

#include <algorithm>

namespace AppFeature::engine_events {

namespace {

bool isOptimisticPrompt(const OCMessage& message)
{
    // Both checks must hold: a message with the pending prefix but another role is not treated as
    // optimistic.
    return message.info.id.startsWith(QLatin1String("user-pending-")) && message.info.role == QLatin1String("user");
}

std::optional<qsizetype> indexOfMessage(const State::Transcript& messages, const QString& messageID)
{
    // Ids are unique, and the message an event is about is nearly always one of the last.
    return messages.lastIndexWhere([&](const OCMessage& m) { return m.info.id == messageID; });
}

// The engine confirmed a prompt: the first optimistic prompt becomes the confirmed message (its
// text returns with the engine's parts) and the others go; when the confirmed message is already
// there, every optimistic prompt goes.
void foldOptimisticPrompts(State::Transcript& messages, const OCMessageInfo& confirmed)
{
    // Starting as true when the confirmed id is already present makes the loop drop every
    // optimistic prompt instead of replacing one.
    bool folded = indexOfMessage(messages, confirmed.id).has_value();
    // Example: [a, p1, p2] with confirmed c absent gives [a, c] (p1 becomes c with no parts, p2 is
    // removed).
    for (qsizetype i = 0; i < messages.size();) {
        if (!isOptimisticPrompt(messages.at(i))) {
            ++i;
        } else if (!folded) {
            messages.replace(i, OCMessage{confirmed, {}});
            folded = true;
            ++i;
        } else {
            // No increment here: removeAt shifts the next message into index i.
            messages.removeAt(i);
        }
    }
}

} // namespace

Fx messageUpdated(const Reducer& reducer, State& state, const SidecarEvent& event)
{
    const auto& properties = event.properties;
    if (!properties.info) {
        qInfo().noquote() << QStringLiteral("[QueltCode] message.updated: info is NIL — parse failed!");
        return Fx::none();
    }
    const OCMessageInfo& info = *properties.info;
    // Settling runs before the session check, so completed messages of any session are settled.
    if (info.time.completed)
        streamed_parts::settleMessage(state, info.id);
    const std::optional<QString> active = state.activeSessionID();
    if (!active || info.sessionID != *active)
        return Fx::none();

    // Folding first lets the lookup below find the replaced prompt under its confirmed id and
    // update it instead of appending a duplicate.
    if (info.role == QLatin1String("user"))
        foldOptimisticPrompts(state.messages, info);

    if (const auto index = indexOfMessage(state.messages, info.id)) {
        // The message is rewritten only when its header really changed.
        if (!(state.messages.at(*index).info == info))
            state.messages.modify(*index, [&](OCMessage& message) { message.info = info; });
    } else {
        state.messages.append(OCMessage{info, {}});
    }

    // User and other roles stop here; only assistant messages move the working indicator.
    if (info.role != QLatin1String("assistant"))
        return Fx::none();
    if (!info.time.completed)
        return startStreaming(reducer, state, *active);

    // The reply is complete: one re-read picks up whatever the stream missed.
    state.stopStreaming();
    if (!state.runtimeDescriptor)
        return Fx::none();
    // The re-read merges into the current transcript.
    return reconcileSessionEffect(reducer, *state.runtimeDescriptor, *active, directoryForSession(*active, state), 0,
                                  state.messages);
}

Fx partUpdated(const Reducer& reducer, State& state, const SidecarEvent& event)
{
    const auto& properties = event.properties;
    if (!properties.part) {
        qInfo().noquote() << QStringLiteral("[QueltCode] message.part.updated: part is NIL — parse failed!");
        return Fx::none();
    }
    const OCMessagePart& part = *properties.part;
    // Like settleMessage, this runs for every part event before the session filter.
    streamed_parts::settlePart(state, part);
    const std::optional<QString> active = state.activeSessionID();
    // A part needs its message id to be placed; without one it is dropped here.
    if (!properties.sessionID || !active || *properties.sessionID != *active || !properties.messageID)
        return Fx::none();

    const auto index = indexOfMessage(state.messages, *properties.messageID);
    if (!index) {
        qInfo().noquote() << QStringLiteral("[QueltCode] message.part.updated: message ") +
                                 properties.messageID->left(20) + QStringLiteral(" NOT FOUND in state (count=") +
                                 QString::number(state.messages.size()) + QStringLiteral(")");
        // The transcript missed the message's header: read the session again.
        if (!state.runtimeDescriptor)
            return Fx::none();
        return reconcileSessionEffect(reducer, *state.runtimeDescriptor, *properties.sessionID,
                                      directoryForSession(*properties.sessionID, state), 0, state.messages);
    }

    // Captured before startStreaming below changes it, so the re-read loop starts only on the
    // idle-to-working transition.
    const bool wasIdle = !state.streamingStartedAt;
    state.messages.modify(*index, [&](OCMessage& message) {
        const auto existing = std::find_if(message.parts.begin(), message.parts.end(),
                                           [&](const OCMessagePart& p) { return p.id == part.id; });
        if (existing != message.parts.end())
            *existing = part;
        else
            message.parts.push_back(part);
    });

    const OCMessageInfo& info = state.messages.at(*index).info;
    const OCMessagePart::ToolStatus status = part.toolStatus();
    // A tool still pending or running, or an assistant reply not yet completed, means the engine
    // is at work; a finished part of a finished reply leaves the indicator alone.
    const bool toolAtWork =
        status == OCMessagePart::ToolStatus::pending || status == OCMessagePart::ToolStatus::running;
    const bool replyUnderWay = info.role == QLatin1String("assistant") && !info.time.completed;
    if (!toolAtWork && !replyUnderWay)
        return Fx::none();

    state.startStreaming(reducer.now());
    if (!wasIdle)
        return Fx::none();
    return reconcileActiveSessionLoopIfPossible(reducer, active, state);
}

Fx partDelta(const Reducer& reducer, State& state, const SidecarEvent& event)
{
    const auto& p = event.properties;
    const std::optional<QString> active = state.activeSessionID();
    if (!p.sessionID || !p.messageID || !p.partID || !p.field || !p.delta)
        return Fx::none();
    // Deltas of any other field are ignored.
    if (*p.field != QLatin1String("text") && *p.field != QLatin1String("reasoning"))
        return Fx::none();
    // No index is looked up for another chat, which sends the delta to keepDelta below.
    const auto index =
        active && *p.sessionID == *active ? indexOfMessage(state.messages, *p.messageID) : std::nullopt;
    if (!index) {
        // Another chat's answer, or this chat's before its transcript has loaded: kept for the read.
        streamed_parts::keepDelta(state, *p.sessionID, *p.messageID, *p.partID, *p.field, *p.delta);
        return Fx::none();
    }

    state.messages.modify(*index, [&](OCMessage& message) {
        const auto existing = std::find_if(message.parts.begin(), message.parts.end(),
                                           [&](const OCMessagePart& part) { return part.id == *p.partID; });
        // A delta for an unseen part creates it, typed by its field: a "reasoning" delta makes a
        // part of type "reasoning".
        if (existing == message.parts.end()) {
            OCMessagePart part;
            part.id = *p.partID;
            part.type = *p.field;
            part.text = *p.delta;
            message.parts.push_back(std::move(part));
        } else if (existing->text) {
            existing->text->append(*p.delta);
        } else {
            existing->text = *p.delta;
        }
    });
    // An index exists only when active matched, so the dereference is backed by the check above.
    return startStreaming(reducer, state, *active);
}

} // namespace AppFeature::engine_events
