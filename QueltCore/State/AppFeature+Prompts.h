#pragma once

// Permission requests and questions: permission mode, replies, answers, questionsLoaded.
//
// Answers are optimistic: a prompt leaves its list before the engine confirms, and a reply the
// engine refuses is only logged.

#include "AppFeatureReducer.h"

namespace AppFeature {

Fx handle(const Reducer& reducer, State& state, const actions::SetPermissionMode& action);
Fx handle(const Reducer& reducer, State& state, const actions::ApprovePermission& action);
Fx handle(const Reducer& reducer, State& state, const actions::PermissionReplied& action);
Fx handle(const Reducer& reducer, State& state, const actions::AnswerQuestion& action);
Fx handle(const Reducer& reducer, State& state, const actions::QuestionAnswered& action);
Fx handle(const Reducer& reducer, State& state, const actions::QuestionsLoaded& action);

// The ids of permission prompts the engine asked and has not reported answered, kept sorted.
void rememberAskedPermission(State& state, const QString& requestID);
void forgetAskedPermission(State& state, const QString& requestID);

} // namespace AppFeature
