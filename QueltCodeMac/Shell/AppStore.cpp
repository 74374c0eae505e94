/*
 * Holds the single explicit instantiation that matches the header's extern template.
 */
#include "AppStore.h"

template class Store<AppFeature::State, AppFeature::Action>;
