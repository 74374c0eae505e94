#pragma once

// The root feature's effects: Effect, Send and the runtime over AppFeature::Action are compiled
// once, in AppFeatureEffect.cpp, not in every unit that returns or starts an effect.

#include "AppFeatureAction.h"
#include "EffectRuntime.h"

namespace AppFeature {
using Fx = Effect<Action>;
} // namespace AppFeature

extern template class ActionSink<AppFeature::Action>;
extern template class Send<AppFeature::Action>;
extern template class Effect<AppFeature::Action>;
extern template class EffectRuntime<AppFeature::Action>;
