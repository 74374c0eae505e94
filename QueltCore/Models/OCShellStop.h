#pragma once

#include "OCMessagePart.h"

// A shell command the engine stopped, on the user's abort or at its own time limit: the engine
// records it as completed, yet with no exit code, and appends its note to the output between
// <shell_metadata> tags. The note as plain text; absent for every other call. The part's
// presentation shows such a command's output without the tagged note.
std::optional<QString> shellStopNote(const OCMessagePart& part);
