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

// Whether the place a prompt was made for is on screen: its chat is open, or for a chat still to be
// created (no session) the welcome screen of its folder.
bool isOpenPlace(const State& state, const std::optional<QString>& sessionID, const QString& folder);
// Brings back a prompt that failed while the user was elsewhere, now that its place is open again:
// into an empty composer, with its failure in the banner (dropped when the composer holds another).
void restoreFailedPrompt(State& state);

// After an accepted prompt: one re-read at once, merged with the re-read loop; `shown` is the open
// transcript the reads are merged into.
Fx promptPostSendEffects(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor, const QString& sessionID,
                         const QString& directory, const State::Transcript& shown);

} // namespace AppFeature
