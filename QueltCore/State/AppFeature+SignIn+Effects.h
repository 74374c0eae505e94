#pragma once

// The sign-in concern's effects, shared by its handlers and the password form. Every sign-in
// effect builds a fresh default context (never the state's) and reports its failure as authFailed
// with formatAuthError's text in the language the preferences hold when it fails.

#include "AppFeature+SignIn.h"

namespace AppFeature {

enum class MagicLinkRequestKind { request, resend };

// Failure handler: action made from formatAuthError's text in the stored language.
template <class Case>
Fx::FailureHandler authFailure(const Reducer& reducer);

Fx magicLinkRequestEffect(const Reducer& reducer, const QString& email, MagicLinkRequestKind kind);
Fx passwordSignInEffect(const Reducer& reducer, const QString& email, const QString& password);
Fx magicLinkCompletionEffect(const Reducer& reducer, const QString& token);
// Restores the provider keys from the account; a failure leaves a warning breadcrumb only.
Fx providerKeyPullEffect(const Reducer& reducer, const CloudDashboardContext& context, const QString& failureText);
// The same pull as the first step of a longer effect (an engine start that must see the keys): a
// failure leaves the breadcrumb and the effect goes on.
std::function<QCoro::Task<>(EffectContext)> providerKeyPullStep(const Reducer& reducer,
                                                               const CloudDashboardContext& context,
                                                               const QString& failureText);

template <class Case>
Fx::FailureHandler authFailure(const Reducer& reducer)
{
    return [preferences = reducer.appPreferencesStore](const EffectFailure& failure) -> std::optional<Action> {
        return Action(Case{formatAuthError(failure.error, preferences.loadLanguage())});
    };
}

} // namespace AppFeature
