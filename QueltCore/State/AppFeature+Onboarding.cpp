/*
 * Handles finishing onboarding, saving provider keys, and restarting the engine after a key
 * change. CompleteOnboarding stores the first prompt as the draft and clears sessions and
 * messages. It then asks for a first session directly when the engine was ready, or starts the
 * engine. Saving keys runs a coroutine that writes each key and answers with a saved or failed
 * action. A key change clears the engine state, cancels stream and polling work, and stops the
 * engine. The action sent after that stop starts the engine again if it is still allowed to run.
 */
#include "AppFeature+Onboarding.h"

#include "AppFeature+Prompts.h"

#include "AppFeature+Startup.h"

namespace AppFeature {

namespace {

bool mayRunEngine(const State& state)
{
    return state.authStatus == AuthStatus::authenticated && state.hasCompletedOnboarding;
}

// Written one by one; the first refused write ends the save (the keys before it stay stored).
QCoro::Task<> saveKeys(ProviderKeySync keys, actions::ProviderKeyMap entries, Send<Action> send)
{
    for (const auto& [provider, key] : entries)
        keys.saveLocal(provider, key);
    // This is reached only when the loop ends without failing. A failure goes to the failWith
    // handler set in the SaveOnboardingProviderKeys handler.
    send(actions::OnboardingProviderKeysSaved{});
    co_return;
}

// The engine takes its keys only at launch: stop it, then have it started again.
QCoro::Task<> stopEngine(SidecarClient sidecarClient, Send<Action> send)
{
    // The restart action is sent only after the stop has completed, so the next launch reads the
    // new keys.
    co_await sidecarClient.stop();
    send(actions::RestartSidecarAfterProviderKeysChanged{});
}

} // namespace

Fx handle(const Reducer& reducer, State& state, const actions::CompleteOnboarding& action)
{
    // Read before the engine flags are changed below.
    const bool wasReady = state.sidecarReady;
    // A missing prompt gives an empty draft, and a prompt of only spaces also trims to empty.
    const QString draft = action.prompt ? action.prompt->trimmed() : QString();

    state.hasCompletedOnboarding = true;
    state.chatDraft = draft;
    state.shouldCreateFirstSessionAfterOnboarding = !state.workspacePath.isEmpty();
    // Both flags require a folder. For example, a prompt of "  " with a folder set gives an empty
    // draft: create-first-session is true and auto-send is false.
    state.shouldAutoSendPromptAfterOnboarding = !draft.isEmpty() && !state.workspacePath.isEmpty();
    state.selection.reset();
    state.messages.clear();
    state.sessions.clear();
    reducer.appPreferencesStore.saveOnboardingCompleted(true);

    // When signed out or without a folder, only the flags, the cleared lists and the saved
    // preference remain.
    if (state.authStatus != AuthStatus::authenticated || !state.shouldCreateFirstSessionAfterOnboarding)
        return Fx::none();
    // With the engine already ready, the first session is requested directly and no start is
    // needed.
    if (wasReady)
        return Fx::send(actions::CreateNewSession{});
    state.sidecarReady = false;
    state.sseConnected = false;
    // Readiness and connection were reset first, so the start begins from a not-ready state.
    return startSidecar(reducer, state.workspacePath, state.cloudContext);
}

Fx handle(const Reducer& reducer, State& state, const actions::SaveOnboardingProviderKeys& action)
{
    state.onboardingSavingKeys = true;
    state.onboardingKeysError.reset();
    // The key map is copied into the effect, so later edits to the action or state do not change
    // what gets written.
    return Fx::run(
        [keys = reducer.providerKeySync, entries = action.keys](Send<Action> send, EffectContext) {
            return saveKeys(keys, entries, send);
        },
        Fx::failWith<actions::OnboardingProviderKeysFailed>());
}

Fx handle(const Reducer&, State& state, const actions::OnboardingProviderKeysSaved&)
{
    state.onboardingSavingKeys = false;
    state.onboardingKeysError.reset();
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::OnboardingProviderKeysFailed& action)
{
    state.onboardingSavingKeys = false;
    state.onboardingKeysError = action.message;
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::ProviderKeysChanged&)
{
    // Without sign-in and completed onboarding, a key change stops nothing, since there is no
    // engine to restart.
    if (!mayRunEngine(state))
        return Fx::none();
    state.sidecarReady = false;
    state.sseConnected = false;
    // Clearing the descriptor also makes the exit handler ignore the old engine's SidecarExited,
    // so this stop does not count as an exit and triggers no automatic restart.
    state.runtimeDescriptor.reset();
    state.stopStreaming();
    state.lastError.reset();
    forgetEnginePrompts(state);

    // Under the engine-start id with cancel in flight: starts under way (which read the old keys)
    // are called off before the stop, and the restart follows only a stop this effect awaited.
    Fx restart = Fx::run([sidecarClient = reducer.sidecarClient](Send<Action> send, EffectContext) {
                     return stopEngine(sidecarClient, send);
                 }).cancellable(EngineStartCancelID::start, CancelInFlight::yes);
    return Fx::merge(Fx::cancel(SidecarCancelID::eventStream), Fx::cancel(SidecarCancelID::reconnect),
                     Fx::cancel(ReconciliationCancelID::polling), std::move(restart));
}

Fx handle(const Reducer& reducer, State& state, const actions::RestartSidecarAfterProviderKeysChanged&)
{
    // Checked again because the state may have changed while the stop was awaited.
    if (!mayRunEngine(state))
        return Fx::none();
    return startSidecar(reducer, state.workspacePath, state.cloudContext);
}

} // namespace AppFeature
