#pragma once

// Sending a prompt: the draft, attachments, sendChatDraft, promptSent, promptFailed, abort.

#include "AppFeatureReducer.h"

namespace AppFeature {

// A prompt shown before the engine confirmed it: its message id starts with "user-pending-".
bool isOptimisticPrompt(const OCMessage& message);

Fx handle(const Reducer& reducer, State& state, const actions::UpdateChatDraft& action);
Fx handle(const Reducer& reducer, State& state, const actions::AttachFile& action);
Fx handle(const Reducer& reducer, State& state, const actions::RemoveAttachment& action);
Fx handle(const Reducer& reducer, State& state, const actions::SendChatDraft& action);
Fx handle(const Reducer& reducer, State& state, const actions::PromptSent& action);
Fx handle(const Reducer& reducer, State& state, const actions::PromptFailed& action);
Fx handle(const Reducer& reducer, State& state, const actions::AbortCurrentSession& action);

// After an accepted prompt: one re-read at once, merged with the re-read loop.
Fx promptPostSendEffects(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor, const QString& sessionID,
                         const QString& directory);

} // namespace AppFeature
