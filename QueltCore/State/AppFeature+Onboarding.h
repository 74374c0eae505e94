#pragma once

// Onboarding completion and provider keys: completeOnboarding, the onboarding key save, the engine restart after a key change.

#include "AppFeatureReducer.h"

namespace AppFeature {

Fx handle(const Reducer& reducer, State& state, const actions::CompleteOnboarding& action);
Fx handle(const Reducer& reducer, State& state, const actions::SaveOnboardingProviderKeys& action);
Fx handle(const Reducer& reducer, State& state, const actions::OnboardingProviderKeysSaved& action);
Fx handle(const Reducer& reducer, State& state, const actions::OnboardingProviderKeysFailed& action);
Fx handle(const Reducer& reducer, State& state, const actions::ProviderKeysChanged& action);
Fx handle(const Reducer& reducer, State& state, const actions::RestartSidecarAfterProviderKeysChanged& action);

} // namespace AppFeature
