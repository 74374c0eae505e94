/*
 * Copies the sign-in fields out of the app state, where `isBusy` is derived from the status.
 * `canSubmit` then applies the form's submit rule to that copy.
 */
#include "AuthFormState.h"

AuthFormState AuthFormState::from(const AppFeature::State& state)
{
    return AuthFormState{
        .email = state.authEmail,
        .password = state.authPassword,
        .usesPassword = state.authMethod == AppFeature::AuthMethod::password,
        .consentGiven = state.authConsentGiven,
        .isBusy = isBusyStatus(state.authStatus),
    };
}

bool AuthFormState::isBusyStatus(AppFeature::AuthStatus status)
{
    // Only these two statuses count as busy. Restoring or awaiting a link is not busy by this
    // rule.
    return status == AppFeature::AuthStatus::sendingMagicLink || status == AppFeature::AuthStatus::signingInWithPassword;
}

bool AuthFormState::canSubmit() const
{
    // Checks run in order. An e-mail of only spaces fails first, even if everything else would
    // pass.
    if (email.trimmed().isEmpty())
        return false;
    if (isBusy)
        return false;
    if (usesPassword)
        return !password.isEmpty();
    return consentGiven;
}
