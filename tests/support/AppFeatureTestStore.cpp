/*
 * Explicit instantiation of the root feature's test store, declared extern in its header.
 */
#include "AppFeatureTestStore.h"

template class TestStore<AppFeature::State, AppFeature::Action>;
