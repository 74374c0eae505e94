#pragma once

#include "AppFeatureStateDiff.h"
#include "TestStore.h"

#include "State/AppFeatureAction.h"
#include "State/AppFeatureEffect.h"
#include "State/AppFeatureState.h"

// The test store of the root feature, compiled once, in AppFeatureTestStore.cpp, not in every test
// that uses it (its state diff in AppFeatureStateDiff.cpp).
using AppFeatureTestStore = TestStore<AppFeature::State, AppFeature::Action>;

extern template class TestStore<AppFeature::State, AppFeature::Action>;
