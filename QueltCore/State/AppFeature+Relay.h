#pragma once

// The cloud relay: registration, the poll loop, pushes.

#include "AppFeatureReducer.h"

namespace AppFeature {

} // namespace AppFeature
