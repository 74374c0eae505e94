/*
 * Runs the password form and sign-out. Editing any of the three drafts clears the message and
 * resets a saved or failed status to idle. Saving and removing check the drafts locally before
 * calling the cloud service in a coroutine. The answer returns as PasswordSaved or
 * PasswordRemoved, or as PasswordSaveFailed through authFailure. Sign-out clears the engine,
 * session and form state at once, removes local provider keys and stops the relay. A coroutine
 * then stops the engine and signs out of the cloud, and the SignedOut action it sends clears the
 * account state.
 */
#include "AppFeature+Password.h"

#include "AppFeature+Prompts.h"
#include "AppFeature+Startup.h"

#include "AppFeature+Relay.h"
#include "AppFeature+SignIn+Effects.h"

#include "Observability/CrashReporter.h"

#include <QDebug>
#include <QTextBoundaryFinder>

namespace AppFeature {

namespace {

// The draft argument is one of the three draft fields of state, so this edits that field in place.
void editDraft(State& state, QString& draft, const QString& value)
{
    draft = value;
    state.passwordMessage.reset();
    // A saving status is left alone, so typing during a request does not hide that the request is
    // running.
    if (state.passwordStatus == PasswordStatus::saved || state.passwordStatus == PasswordStatus::failed)
        state.passwordStatus = PasswordStatus::idle;
}

void failPasswordCheck(State& state, AppLanguageCopyKey key)
{
    state.passwordStatus = PasswordStatus::failed;
    state.passwordMessage = appLanguage::text(state.language, key);
}

void clearPasswordForm(State& state)
{
    state.currentPasswordDraft.clear();
    state.newPasswordDraft.clear();
    state.confirmPasswordDraft.clear();
    state.passwordStatus = PasswordStatus::idle;
    state.passwordMessage.reset();
}

// Drafts are cleared only on success. The providers are copied only when a profile is loaded.
void passwordChanged(State& state, const CloudPasswordState& answer, AppLanguageCopyKey message)
{
    state.passwordStatus = PasswordStatus::saved;
    state.passwordMessage = appLanguage::text(state.language, message);
    state.currentPasswordDraft.clear();
    state.newPasswordDraft.clear();
    state.confirmPasswordDraft.clear();
    if (state.authProfile)
        state.authProfile->providers = answer.providers;
}

QCoro::Task<> setPassword(CloudServiceClient cloud, CloudDashboardContext cloudContext, QString password,
                          std::optional<QString> current, Send<Action> send, EffectContext context)
{
    // A current password given as nullopt means the form's current field was empty.
    CloudPasswordState answer = co_await cloud.setPassword(cloudContext, password, current, context.token);
    send(actions::PasswordSaved{std::move(answer)});
}

QCoro::Task<> removePassword(CloudServiceClient cloud, CloudDashboardContext cloudContext, QString current,
                             Send<Action> send, EffectContext context)
{
    CloudPasswordState answer = co_await cloud.removePassword(cloudContext, current, context.token);
    send(actions::PasswordRemoved{std::move(answer)});
}

// The engine stops first; only then is the stored sign-in deleted.
QCoro::Task<> stopEngineAndSignOut(SidecarClient sidecar, CloudServiceClient cloud, Send<Action> send)
{
    // If the stop fails, the cloud sign-out and SignedOut never run; the failure goes to
    // authFailure<AuthFailed> instead.
    co_await sidecar.stop();
    cloud.signOut();
    send(actions::SignedOut{});
}

} // namespace

// Counts grapheme boundaries after the start, so an empty text gives 0. For example, "e" followed
// by a combining accent is two QChars but counts as 1.
int userPerceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString providerKeysNotRemovedMessage(AppLanguage language)
{
    // Only Russian has its own text; every other language gets English.
    return language == AppLanguage::ru
        ? QStringLiteral("Не удалось удалить из связки ключей некоторые ключи провайдеров.")
        : QStringLiteral("Some provider keys could not be removed from the keychain.");
}

// ---- the password form ----------------------------------------------------------------------------

Fx handle(const Reducer&, State& state, const actions::UpdateCurrentPassword& action)
{
    editDraft(state, state.currentPasswordDraft, action.password);
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::UpdateNewPassword& action)
{
    editDraft(state, state.newPasswordDraft, action.password);
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::UpdateConfirmPassword& action)
{
    editDraft(state, state.confirmPasswordDraft, action.password);
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::SavePassword&)
{
    // No cloud context or an empty new password does nothing at all, and no message is shown.
    if (!state.cloudContext || state.newPasswordDraft.isEmpty())
        return Fx::none();
    // The length check comes before the match check, so a short, mismatched pair reports "too
    // short".
    if (userPerceivedLength(state.newPasswordDraft) < minimumPasswordLength) {
        failPasswordCheck(state, AppLanguageCopyKey::passwordTooShort);
        return Fx::none();
    }
    if (state.newPasswordDraft != state.confirmPasswordDraft) {
        failPasswordCheck(state, AppLanguageCopyKey::passwordMismatch);
        return Fx::none();
    }
    std::optional<QString> current;
    // An empty current-password field is sent as no current password at all.
    if (!state.currentPasswordDraft.isEmpty())
        current = state.currentPasswordDraft;
    state.passwordStatus = PasswordStatus::saving;
    state.passwordMessage.reset();
    // The drafts are captured as they are now; later typing does not change the request.
    return Fx::run(
        [cloud = reducer.cloudServiceClient, cloudContext = *state.cloudContext, password = state.newPasswordDraft,
         current](Send<Action> send, EffectContext context) {
            return setPassword(cloud, cloudContext, password, current, send, context);
        },
        authFailure<actions::PasswordSaveFailed>(reducer));
}

Fx handle(const Reducer& reducer, State& state, const actions::RemovePassword&)
{
    if (!state.cloudContext)
        return Fx::none();
    // Removing a password always requires the current one, checked before any request.
    if (state.currentPasswordDraft.isEmpty()) {
        failPasswordCheck(state, AppLanguageCopyKey::passwordCurrentRequired);
        return Fx::none();
    }
    state.passwordStatus = PasswordStatus::saving;
    state.passwordMessage.reset();
    return Fx::run(
        [cloud = reducer.cloudServiceClient, cloudContext = *state.cloudContext,
         current = state.currentPasswordDraft](Send<Action> send, EffectContext context) {
            return removePassword(cloud, cloudContext, current, send, context);
        },
        authFailure<actions::PasswordSaveFailed>(reducer));
}

Fx handle(const Reducer&, State& state, const actions::PasswordSaved& action)
{
    passwordChanged(state, action.passwordState, AppLanguageCopyKey::passwordSaved);
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::PasswordRemoved& action)
{
    passwordChanged(state, action.passwordState, AppLanguageCopyKey::passwordRemoved);
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::PasswordSaveFailed& action)
{
    state.passwordStatus = PasswordStatus::failed;
    // The server's or the failure's message is shown in the form and also reported as a warning.
    state.passwordMessage = action.message;
    CrashReporter::captureMessage(action.message, QStringLiteral("auth.password"), {}, CrashReporter::Level::warning);
    return Fx::none();
}

// ---- sign-out ---------------------------------------------------------------------------------

Fx handle(const Reducer& reducer, State& state, const actions::SignOut&)
{
    // The local state is cleared right away, before the engine has actually stopped.
    state.pendingDeletion.reset();
    state.stopStreaming();
    state.sseConnected = false;
    state.sidecarReady = false;
    state.sidecarStarting = false;
    state.runtimeDescriptor.reset();

    forgetEngineWork(state); // the engine that asked them is stopping
    state.sessions.clear();
    state.messages.clear();
    state.selection.reset();

    state.authPassword.clear();
    state.authConsentGiven = false;
    clearPasswordForm(state);

    // A partial key removal only sets the banner and logs; sign-out still goes on.
    if (!reducer.providerKeySync.clearLocalCache()) {
        qWarning().noquote() << QStringLiteral("[QueltCode] sign-out could not remove every provider key");
        CrashReporter::warn(QStringLiteral("provider keys not all removed at sign-out"), QStringLiteral("provider-keys"));
        state.lastError = providerKeysNotRemovedMessage(state.language);
    }
    stopAwaitingMagicLink(reducer);
    // The relay's own stop effect is merged with the cancellations below.
    Fx relay = stopRelay(state);

    // Everything the session started goes first: the re-reads, loads and sends would reach the
    // stopped engine (or put a late failure on the sign-in screen), and an engine start still under
    // way would bring the engine back after the stop below.
    return Fx::merge(Fx::cancel(SessionWorkCancelID::all), Fx::cancel(EngineStartCancelID::start),
                     Fx::cancel(SidecarCancelID::eventStream), Fx::cancel(SidecarCancelID::reconnect), std::move(relay),
                     Fx::run(
                         [sidecar = reducer.sidecarClient, cloud = reducer.cloudServiceClient](Send<Action> send,
                                                                                               EffectContext) {
                             return stopEngineAndSignOut(sidecar, cloud, send);
                         },
                         authFailure<actions::AuthFailed>(reducer)));
}

Fx handle(const Reducer&, State& state, const actions::SignedOut&)
{
    // This arrives only after the engine stop and the cloud sign-out. pendingDeletion and the form
    // are cleared again because they could have changed while those were awaited.
    state.pendingDeletion.reset();
    state.authStatus = AuthStatus::signedOut;
    state.authMessage.reset();
    state.authProfile.reset();
    state.authPassword.clear();
    state.authConsentGiven = false;
    clearPasswordForm(state);
    // The cloud context is cleared through setCloudContext rather than by assigning the field.
    state.setCloudContext(std::nullopt);
    state.cloudSnapshot.reset();
    state.activeShareLink.reset();
    state.showSettings = false;
    CrashReporter::breadcrumb(QStringLiteral("signed out"), QStringLiteral("auth"));
    CrashReporter::clearUser();
    return Fx::none();
}

} // namespace AppFeature
