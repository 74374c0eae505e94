#include "AppFeatureReducer.h"

#include "AppFeature+Startup.h"
#include "AppFeature+EventStream.h"
#include "AppFeature+Onboarding.h"
#include "AppFeature+Preferences.h"
#include "AppFeature+EngineEvents.h"
#include "AppFeature+EngineExit.h"
#include "AppFeature+Prompts.h"
#include "AppFeature+ChatSending.h"
#include "AppFeature+Reconciliation.h"
#include "AppFeature+Sessions.h"
#include "AppFeature+Folders.h"
#include "AppFeature+SignIn.h"
#include "AppFeature+Password.h"
#include "AppFeature+Relay.h"
#include "AppFeature+Share.h"
#include "AppFeature+SessionRules.h"

#include "Async/Clock.h"

namespace AppFeature {

namespace {
// An action with no handler of its own yet changes nothing and starts nothing.
template <class A>
Fx handle(const Reducer&, State&, const A&)
{
    return Fx::none();
}
} // namespace

Fx Reducer::reduce(State& state, const Action& action) const
{
    Fx effect = action.visit([&](const auto& payload) -> Fx { return handle(*this, state, payload); });
    // Sign-out ends the work of the session it ends, but not its own stop and sign-out. A bare send
    // or cancel finishes where it starts: there is nothing of it left for sign-out to end.
    if (effect.isNone() || holds_alternative<actions::SignOut>(action)
        || std::holds_alternative<Fx::SendAction>(effect.node()) || std::holds_alternative<Fx::Cancel>(effect.node()))
        return effect;
    return effect.cancellable(SessionWorkCancelID::all);
}

Reducer Reducer::live()
{
    return Reducer{
        .sidecarClient = SidecarClient::live(),
        .cloudServiceClient = CloudServiceClient::live(),
        .eventStream = SidecarEventStream::live(),
        .appPreferencesStore = AppPreferencesStore::live(),
        .sessionsCacheStore = SessionsCacheStore::live(),
        .providerKeySync = ProviderKeySync{.store = ProviderKeyLocalStore{.keychain = KeychainClient::live()}},
        .now = [] { return QDateTime::currentDateTimeUtc(); },
        .uuid = UuidSource::live(),
    };
}

} // namespace AppFeature
