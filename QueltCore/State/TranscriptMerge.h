#pragma once

// Bringing a re-read of the open chat into the transcript the event stream keeps up to date.

#include "AppFeatureState.h"

#include <vector>

namespace AppFeature {

// The engine's transcript `read` (not empty) merged over the one on screen, `shown`. A read covers
// the chat from its first message on: the whole chat, or its last messages only (what is re-read
// while a turn streams). Shown messages before the read's first one stay as they are (without that
// message among them: those created before it). From there the engine's messages and order win
// and optimistic prompts go, except where the read is older than what the stream has already shown
// (a re-read is answered while deltas keep arriving):
// - a message the stream saw completed keeps the shown copy while the read still has it under way;
// - in a message the read has under way, a part keeps the shown text when that is longer, and the
//   parts only the stream has seen stay after the read's;
// - shown messages the read lacks that are newer than every read message (begun on the stream after
//   the read was answered) stay at the end.
// Messages that come out equal to the shown ones keep the shown (shared) values, and a read that
// changes nothing gives `shown` itself. Read messages that are the shown elements themselves (see
// shareShown) are taken without a comparison, so the work follows what changed, not the length.
State::Transcript mergeReadTranscript(const State::Transcript& shown, const State::Transcript& read);

// The engine's `read` as a transcript whose messages equal to the shown message of the same id are
// that very element. Compares every message, so it runs off the main thread, on the transcript as it
// was when the read was asked for (its elements are immutable).
State::Transcript shareShown(std::vector<OCMessage> read, const State::Transcript& shown);

// A message `read` while under way takes back no text the stream has shown in `shown` (the same
// message): a part keeps the longer text, and parts only the stream has seen follow the read's.
void keepStreamedParts(OCMessage& read, const OCMessage& shown);

} // namespace AppFeature
