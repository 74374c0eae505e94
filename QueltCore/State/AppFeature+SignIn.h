#pragma once

// Cloud sign-in by password and by magic link, and the incoming-link road.

#include "AppFeatureReducer.h"

namespace AppFeature {

} // namespace AppFeature
