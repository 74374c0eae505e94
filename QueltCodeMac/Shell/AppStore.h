#pragma once

#include "State/AppFeatureAction.h"
#include "State/AppFeatureEffect.h"
#include "State/AppFeatureState.h"
#include "State/Store.h"

// The one store of the application, as every view sees it: views observe the fields they show
// (observe with a selector) and send actions; they never change the state themselves.
using AppStore = Store<AppFeature::State, AppFeature::Action>;

// Compiled once, in AppStore.cpp; only observe() is instantiated where a view calls it.
extern template class Store<AppFeature::State, AppFeature::Action>;
