#pragma once

#include "TestStore.h"

#include "State/AppFeatureAction.h"
#include "State/AppFeatureEffect.h"
#include "State/AppFeatureState.h"

// The test store of the root feature. Its state diffs and action descriptions reach every field
// type of the state; compiled once, in AppFeatureTestStore.cpp, not in every test that uses it.
using AppFeatureTestStore = TestStore<AppFeature::State, AppFeature::Action>;

extern template class TestStore<AppFeature::State, AppFeature::Action>;
