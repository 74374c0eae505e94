/*
 * Compiles the effect templates over AppFeature::Action here, matching the header's extern
 * declarations.
 */
#include "AppFeatureEffect.h"

template class ActionSink<AppFeature::Action>;
template class Send<AppFeature::Action>;
template class Effect<AppFeature::Action>;
template class EffectRuntime<AppFeature::Action>;
