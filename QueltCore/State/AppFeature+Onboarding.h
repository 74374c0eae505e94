#pragma once

// Onboarding completion and provider keys: completeOnboarding, the onboarding key save, the engine restart after a key change.

#include "AppFeatureReducer.h"

namespace AppFeature {

} // namespace AppFeature
