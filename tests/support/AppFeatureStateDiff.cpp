/*
 * Explicit instantiation of the root state's diff, declared extern in its header.
 */
#include "AppFeatureStateDiff.h"

template QString testing_describe::diff(const AppFeature::State&, const AppFeature::State&);
