#pragma once

// Bringing a re-read of the open chat into the transcript the event stream keeps up to date.

#include "AppFeatureState.h"

#include <vector>

namespace AppFeature {

// The engine's transcript `read` merged over the one on screen, `shown`. The engine's messages and
// order win and optimistic prompts go, except where the read is older than what the stream has
// already shown (a re-read is answered while deltas keep arriving):
// - a message the stream saw completed keeps the shown copy while the read still has it under way;
// - in a message the read has under way, a part keeps the shown text when that is longer, and the
//   parts only the stream has seen stay after the read's;
// - shown messages the read lacks that are newer than every read message (begun on the stream after
//   the read was answered) stay at the end.
// Messages that come out equal to the shown ones keep the shown (shared) values.
State::Transcript mergeReadTranscript(const State::Transcript& shown, std::vector<OCMessage> read);

// A message `read` while under way takes back no text the stream has shown in `shown` (the same
// message): a part keeps the longer text, and parts only the stream has seen follow the read's.
void keepStreamedParts(OCMessage& read, const OCMessage& shown);

} // namespace AppFeature
