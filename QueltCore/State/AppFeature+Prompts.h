#pragma once

// Permission requests and questions: permission mode, replies, answers, the engine's pending lists.
//
// The prompts of every chat are kept, by session (State::pendingPrompts): the open chat shows its
// own, the welcome screen lists the chats that wait. Events add and remove them; a re-read of a
// folder's pending lists (after every connection of the event stream and on selecting a chat)
// brings back what the app missed. Answers are optimistic: a prompt leaves its list before the
// engine confirms; a refused permission reply is only logged, a failed question reply ends the
// chat's working state and reads the lists again, so a question still waiting comes back.

#include "AppFeatureReducer.h"

namespace AppFeature {

Fx handle(const Reducer& reducer, State& state, const actions::SetPermissionMode& action);
Fx handle(const Reducer& reducer, State& state, const actions::ApprovePermission& action);
Fx handle(const Reducer& reducer, State& state, const actions::PermissionReplied& action);
Fx handle(const Reducer& reducer, State& state, const actions::AnswerQuestion& action);
Fx handle(const Reducer& reducer, State& state, const actions::QuestionAnswered& action);
Fx handle(const Reducer& reducer, State& state, const actions::QuestionReplyFailed& action);
Fx handle(const Reducer& reducer, State& state, const actions::PendingPromptsLoaded& action);

// A permission request the engine asked in `folder`: queued for its chat (once per id) and
// remembered with its chat and folder until the engine reports it answered.
void addPendingPermission(State& state, const OCPermissionRequest& request, const QString& folder);
// Removes the request with this id from every chat; `forgetAsked` also forgets that it was asked.
void removePendingPermission(State& state, const QString& requestID, bool forgetAsked);
void removePendingQuestion(State& state, const QString& requestID);
// The chat's questions become `questions` (the engine's list for its folder, filtered to it).
void replaceSessionQuestions(State& state, const QString& sessionID, const QString& folder,
                             const std::vector<OCQuestionRequest>& questions);
// Everything an engine asked, and the text it was streaming: gone with that engine.
void forgetEngineWork(State& state);

// Reads the engine's pending permissions and questions of `folder` and sends pendingPromptsLoaded;
// none without an engine or a folder. A failure is only logged.
Fx pendingPromptsRereadEffect(const State& state, const QString& folder);

} // namespace AppFeature
