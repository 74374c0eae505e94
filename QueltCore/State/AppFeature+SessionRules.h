#pragma once

// Pure rules shared by the chat handlers: which folder a session lives in, whether the engine is still working.

#include "AppFeatureReducer.h"

#include <iterator>

namespace AppFeature {

using projectPath::sameFolder;
// The canonical folder a known session lives in: its own directory, else the folder whose list holds
// it (the current folder for the live list); none when no list knows the session.
std::optional<QString> pinnedDirectoryForSession(const QString& sessionID, const State& state);
// The folder to name in every engine call about a session: the pinned folder, else the canonical
// current folder, else the current folder as stored (possibly "").
QString directoryForSession(const QString& sessionID, const State& state);
// Whether the engine is still working on a transcript: the last message that is not an optimistic
// prompt decides (a user message: yes; an assistant message: until it is completed).
template <class Messages>
bool openCodeMessageTimelineIsWorking(const Messages& messages)
{
    const auto last = std::make_reverse_iterator(std::begin(messages));
    for (auto it = std::make_reverse_iterator(std::end(messages)); it != last; ++it) {
        const OCMessageInfo& info = (*it).info;
        if (info.id.startsWith(QLatin1String("user-pending-")))
            continue;
        if (info.role == QLatin1String("user"))
            return true;
        if (info.role == QLatin1String("assistant"))
            return !info.time.completed.has_value();
        return false;
    }
    return false;
}

} // namespace AppFeature
