#pragma once

#include "State/AppFeatureState.h"

#include <QString>

// What the submit rule of the sign-in form reads, taken from the state when needed.
struct AuthFormState {
    QString email;
    QString password;
    bool usesPassword = false;
    bool consentGiven = false;
    bool isBusy = false;

    bool operator==(const AuthFormState&) const = default;

    static AuthFormState from(const AppFeature::State& state);
    // A request is running (sending a magic link or signing in with a password).
    static bool isBusyStatus(AppFeature::AuthStatus status);

    // An e-mail that is not blank, nothing running, and then a password (taken as typed, so spaces
    // count) for the password method or the consent for the magic link.
    bool canSubmit() const;
};
