#pragma once

// Keeping what the stream said in chats that are not on screen. The engine's own transcript holds a
// text or reasoning part empty until the part ends, so a chat read back mid-answer would show only
// what streams after the read; the text kept here fills such parts in.

#include "AppFeatureState.h"

namespace AppFeature::streamed_parts {

// A delta that found no place in the open transcript (another chat, or this chat still loading).
void keepDelta(State& state, const QString& sessionID, const QString& messageID, const QString& partID,
               const QString& type, const QString& delta);

// The open transcript is about to go: its parts still under way are kept, so a return finds them.
void setAsideOpenTranscript(State& state);

// The engine reported a part with at least the kept text: it holds that text now.
void settlePart(State& state, const OCMessagePart& part);

// A finished message's parts are complete in the engine's transcript.
void settleMessage(State& state, const QString& messageID);

void forgetSession(State& state, const QString& sessionID);

// A read of `sessionID`'s transcript with the kept text filled in where the read holds less; what was
// filled in is no longer kept (the transcript now holds it, and the stream appends there). Only the
// messages with kept text are touched.
State::Transcript fillIn(State& state, const QString& sessionID, State::Transcript read);

} // namespace AppFeature::streamed_parts
