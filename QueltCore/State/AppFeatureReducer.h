#pragma once

// The application's one reducer. It holds the clients its effects call and nothing else; all state
// lives in AppFeature::State, which only this reducer changes.
//
// One entry, reduce(), dispatches each action to its handler. Handlers are free functions
//   Effect<Action> handle(const Reducer&, State&, const actions::X&)
// declared in one header per concern (AppFeature+<Concern>.h) and defined beside it, so "what
// happens on sendChatDraft" is found in one place. Handlers change the state synchronously and
// return one effect; effects work on copies (descriptor, paths, ids, clients) and report back with
// actions, their failures through the failure handler of Effect::run.

#include "AppFeatureAction.h"
#include "AppFeatureCancelID.h"
#include "AppFeatureEffect.h"
#include "AppFeatureState.h"

#include "Networking/CloudServiceClient.h"
#include "Persistence/AppPreferencesStore.h"
#include "Persistence/SessionsCacheStore.h"
#include "Security/ProviderKeySync.h"
#include "Sidecar/SidecarClient.h"
#include "Sidecar/SidecarEventStream.h"

#include <QDateTime>
#include "Async/UuidSource.h"

#include <functional>

namespace AppFeature {

struct Reducer {
    SidecarClient sidecarClient;
    CloudServiceClient cloudServiceClient;
    SidecarEventStream eventStream;
    AppPreferencesStore appPreferencesStore;
    SessionsCacheStore sessionsCacheStore;
    ProviderKeySync providerKeySync;
    // The reducer's time: stamps (streaming start, the duplicate window of a send).
    std::function<QDateTime()> now;
    // Fresh ids (optimistic messages); tests count them.
    UuidSource uuid;

    Fx reduce(State& state, const Action& action) const;
    Fx operator()(State& state, const Action& action) const { return reduce(state, action); }

    // The app's live clients.
    static Reducer live();
};

} // namespace AppFeature
