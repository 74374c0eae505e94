#pragma once

// Sending a prompt: the draft, attachments, sendChatDraft, promptSent, promptFailed, abort.

#include "AppFeatureReducer.h"

namespace AppFeature {

// After an accepted prompt: one re-read at once, merged with the re-read loop.
Fx promptPostSendEffects(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor, const QString& sessionID,
                         const QString& directory);

} // namespace AppFeature
