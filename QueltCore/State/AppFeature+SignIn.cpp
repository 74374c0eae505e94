/*
 * Handles the sign-in form and the outcomes of sign-in, restore and failure. Field edits store the
 * value and clear any shown message. SignIn and ResendMagicLink trim the email and start either a
 * magic-link request, refused without consent, or a password sign-in; their effects come back as
 * MagicLinkRequested, AuthCompleted or AuthFailed. AuthCompleted and AuthRestoreCompleted take
 * over the cloud context, snapshot and profile, mark the user authenticated, then pull provider
 * keys, starting the engine after the pull once onboarding is done.
 */
#include "AppFeature+SignIn.h"

#include "AppFeature+SignIn+Effects.h"
#include "AppFeature+Startup.h"

#include "Observability/CrashReporter.h"

namespace AppFeature {

namespace {

QString trimmedEmail(const State& state)
{
    return state.authEmail.trimmed();
}

// The magic-link road of signIn and resendMagicLink: refused without consent, else one request.
Fx startMagicLinkRequest(const Reducer& reducer, State& state, const QString& email, MagicLinkRequestKind kind)
{
    // Without consent no request is sent; the status becomes failed with the consent-required text
    // so the form shows why.
    if (!state.authConsentGiven) {
        state.authStatus = AuthStatus::failed;
        state.authMessage = appLanguage::text(state.language, AppLanguageCopyKey::authConsentRequired);
        return Fx::none();
    }
    state.authStatus = AuthStatus::sendingMagicLink;
    // An earlier message is cleared so a stale error does not sit beside the progress state.
    state.authMessage.reset();
    return magicLinkRequestEffect(reducer, email, kind);
}

// What authCompleted and a restore with a result share: the context, dashboard and profile taken over.
void takeOverSignIn(State& state, const CloudAuthBootstrapResult& result)
{
    state.setCloudContext(result.context);
    state.cloudSnapshot = result.snapshot;
    state.authProfile = result.profile;
}

// The account's keys are pulled; once onboarding is done the engine starts, but only after the pull
// has written them (it reads them at launch, and sign-out left the keychain empty).
Fx signedInEffects(const Reducer& reducer, State& state, const CloudDashboardContext& context,
                   const QString& pullFailureText)
{
    // Before onboarding is done the engine is not started here; only the pull runs.
    if (!state.hasCompletedOnboarding)
        return providerKeyPullEffect(reducer, context, pullFailureText);
    // The pull is handed to startSidecar as its first step, so the engine is launched only after
    // the keys are written.
    return startSidecar(reducer, state, state.workspacePath, providerKeyPullStep(reducer, context, pullFailureText));
}

} // namespace

// ---- the form -------------------------------------------------------------------------------------

Fx handle(const Reducer&, State& state, const actions::UpdateAuthEmail& action)
{
    state.authEmail = action.email;
    // Each field edit clears authMessage, so an old error disappears as soon as the user changes
    // the form.
    state.authMessage.reset();
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::UpdateAuthMethod& action)
{
    state.authMethod = action.method;
    state.authMessage.reset();
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::UpdateAuthPassword& action)
{
    state.authPassword = action.password;
    state.authMessage.reset();
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::UpdateAuthConsent& action)
{
    state.authConsentGiven = action.given;
    state.authMessage.reset();
    return Fx::none();
}

// ---- sign-in --------------------------------------------------------------------------------------

Fx handle(const Reducer& reducer, State& state, const actions::SignIn&)
{
    // The trimmed copy is what gets sent, while state.authEmail keeps what was typed; an empty or
    // whitespace-only address does nothing.
    const QString email = trimmedEmail(state);
    if (email.isEmpty())
        return Fx::none();
    const bool byPassword = state.authMethod == AuthMethod::password;
    CrashReporter::breadcrumb(QStringLiteral("sign in initiated"), QStringLiteral("auth"),
                              QVariantMap{{QStringLiteral("method"),
                                           byPassword ? QStringLiteral("password") : QStringLiteral("magicLink")}});
    if (!byPassword)
        return startMagicLinkRequest(reducer, state, email, MagicLinkRequestKind::request);
    // A password sign-in with an empty password is ignored without any message.
    if (state.authPassword.isEmpty())
        return Fx::none();
    state.authStatus = AuthStatus::signingInWithPassword;
    state.authMessage.reset();
    return passwordSignInEffect(reducer, email, state.authPassword);
}

Fx handle(const Reducer& reducer, State& state, const actions::ResendMagicLink&)
{
    const QString email = trimmedEmail(state);
    if (email.isEmpty())
        return Fx::none();
    return startMagicLinkRequest(reducer, state, email, MagicLinkRequestKind::resend);
}

Fx handle(const Reducer& reducer, State& state, const actions::UseAnotherEmail&)
{
    // Resets the form for a new address: consent must be given again, and the stored request time
    // is cleared so a late link for the old address is no longer accepted.
    state.authConsentGiven = false;
    state.authStatus = AuthStatus::signedOut;
    state.authMessage.reset();
    state.authPassword.clear();
    stopAwaitingMagicLink(reducer);
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::MagicLinkRequested& action)
{
    // The address from the request is kept, not the current field, which may have changed since it
    // was sent.
    state.authEmail = action.email;
    state.authStatus = AuthStatus::awaitingLink;
    state.authMessage.reset();
    // The request time opens the window in which an incoming sign-in link is accepted, up to
    // magicLinkWaitSeconds after it.
    reducer.appPreferencesStore.saveMagicLinkRequestedAt(reducer.now());
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::AuthCompleted& action)
{
    const CloudAuthBootstrapResult& result = action.result;
    takeOverSignIn(state, result);
    // Consent is only set here, never cleared, so a profile without a consent time keeps the
    // form's value.
    if (result.profile && result.profile->consentGivenAt)
        state.authConsentGiven = true;
    if (result.profile && result.profile->primaryEmail)
        state.authEmail = *result.profile->primaryEmail;
    state.authStatus = AuthStatus::authenticated;
    state.authMessage = result.message;
    state.authPassword.clear();
    // Clearing the request time means a repeated link cannot start another completion.
    stopAwaitingMagicLink(reducer);

    const QString tier = json::toString(result.context.tier);
    CrashReporter::setUser(result.context.userID, tier);
    CrashReporter::breadcrumb(QStringLiteral("auth completed"), QStringLiteral("auth"),
                              QVariantMap{{QStringLiteral("tier"), tier}});
    return signedInEffects(reducer, state, result.context, QStringLiteral("provider-keys pull on auth failed"));
}

Fx handle(const Reducer& reducer, State& state, const actions::AuthRestoreCompleted& action)
{
    // A restore result is taken only while restoring; one arriving after the status moved on is
    // dropped.
    if (state.authStatus != AuthStatus::restoring)
        return Fx::none();
    // With no result the user goes back to signed out, with every account field and the cloud
    // context cleared.
    if (!action.result) {
        state.authConsentGiven = false;
        state.authStatus = AuthStatus::signedOut;
        state.authMessage.reset();
        state.authProfile.reset();
        state.authPassword.clear();
        state.setCloudContext(std::nullopt);
        state.cloudSnapshot.reset();
        return Fx::none();
    }
    const CloudAuthBootstrapResult& result = *action.result;
    takeOverSignIn(state, result);
    // Here consent follows the profile exactly: false when there is no profile or no consent time.
    state.authConsentGiven = result.profile && result.profile->consentGivenAt;
    if (result.profile && result.profile->primaryEmail)
        state.authEmail = *result.profile->primaryEmail;
    state.authStatus = AuthStatus::authenticated;
    state.authMessage = result.message;
    state.authPassword.clear();

    const QString tier = json::toString(result.context.tier);
    CrashReporter::setUser(result.context.userID, tier);
    CrashReporter::breadcrumb(QStringLiteral("auth restored"), QStringLiteral("auth"),
                              QVariantMap{{QStringLiteral("tier"), tier}});
    return signedInEffects(reducer, state, result.context,
                           QStringLiteral("provider-keys pull on auth restore failed"));
}

Fx handle(const Reducer&, State& state, const actions::AuthFailed& action)
{
    // The text from formatAuthError becomes the form message and is also reported as a warning.
    state.authStatus = AuthStatus::failed;
    state.authMessage = action.message;
    CrashReporter::captureMessage(action.message, QStringLiteral("auth"), {}, CrashReporter::Level::warning);
    return Fx::none();
}

} // namespace AppFeature
